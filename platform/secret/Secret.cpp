/*
 * Enciphers and deciphers texts with a key held in a file. Encrypt and Decrypt get the key from
 * LoadKey, which asks KeyFile for the path, reads it with ReadKey and, for Encrypt alone, makes
 * the file when it is missing. The stored text is the prefix and then the Base64 of nonce,
 * authentication tag and ciphertext, which Decrypt takes apart by the same lengths. No key is
 * cached between calls; the path setting is shared by all threads under a mutex, while the last
 * error belongs to each thread.
 */
#include "platform/secret/Secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/fs/Path.h"
#include "platform/trace/Trace.h"

namespace qv::secret {
namespace {

std::mutex g_mutex;
std::string g_keyFile;         // explicit setting, or empty
// A success does not clear it, so it means something only right after a failure on the same
// thread.
thread_local std::string g_lastError;

// The result is false in every case, so a bool function can record the reason and return in one
// statement.
bool Fail(const std::string& why) {
    g_lastError = why;
    qvTrace("secret: %s", why.c_str());
    return false;
}

// Makes each leading part in turn, as mkdir makes one level only: "a/b/c" tries "a", "a/b" and
// "a/b/c". A leading slash gives an empty first part, which is skipped, and a folder already there
// is no failure.
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return true;
    std::string path;
    for (size_t pos = 0; pos < folder.size();) {
        size_t slash = folder.find('/', pos);
        if (slash == std::string::npos) slash = folder.size();
        path = folder.substr(0, slash);
        if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        pos = slash + 1;
    }
    return true;
}

// A key file that others may read or change is refused, as a private key
// is: whoever reads it deciphers every stored credential. The user is told
// once per process, on standard error, how to make it private; the reason
// also goes to the trace sink and LastError().
bool RefuseOpenKeyFile(const std::string& path, mode_t mode) {
    char text[64];
    // The mask drops the file type bits, so a regular file's 0100644 is shown as 0644.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    std::string why = "key file " + path + " has mode " + text +
                      ": others may read it, so it is not used (make it private: chmod 600 " + path + ")";
    static std::once_flag told;
    std::call_once(told, [&] { std::fprintf(stderr, "quorvane: %s\n", why.c_str()); });
    return Fail(why);
}

// Missing is kept apart from failed because only a missing file may be created; a damaged or
// refused one must stay as it is.
enum class KeyRead { kRead, kMissing, kFailed };

KeyRead ReadKey(const std::string& path, unsigned char key[crypto_secretbox_KEYBYTES]) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return KeyRead::kMissing;
        Fail("cannot read key file " + path + ": " + std::strerror(errno));
        return KeyRead::kFailed;
    }
    struct stat st;
    // The mode comes from the open descriptor, so it belongs to the very file the key is read
    // from. One bit for group or others is enough to refuse: 0610 is refused, 0400 is not.
    if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        RefuseOpenKeyFile(path, st.st_mode);
        return KeyRead::kFailed;
    }
    ssize_t n = ::read(fd, key, crypto_secretbox_KEYBYTES);
    ::close(fd);
    // A read error (-1) and a file that is too short both end here.
    if (n != static_cast<ssize_t>(crypto_secretbox_KEYBYTES)) {
        Fail("key file " + path + " is damaged (it must hold 32 bytes)");
        return KeyRead::kFailed;
    }
    return KeyRead::kRead;
}

// Reads the key; when there is none, creates the key file if create is set
// (to encipher), else fails: a new key deciphers nothing stored before it.
bool LoadKey(unsigned char key[crypto_secretbox_KEYBYTES], bool create) {
    // sodium_init may be called repeatedly and answers 1 when already done, so only a negative
    // result is a failure.
    if (sodium_init() < 0) return Fail("the crypto library cannot start");
    std::string path = KeyFile();
    KeyRead read = ReadKey(path, key);
    if (read != KeyRead::kMissing) return read == KeyRead::kRead;
    if (!create)
        return Fail("no key file " + path + ": the stored credentials were enciphered with a key that is not there");
    if (!MakeFolders(fs::FolderOf(path))) return Fail("cannot create the folder of key file " + path);
    // O_EXCL lets one process alone make the file. The loser reads the winner's key, since
    // replacing it would make whatever the winner enciphered unreadable.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return ReadKey(path, key) == KeyRead::kRead;  // made by another process meanwhile
        return Fail("cannot create key file " + path + ": " + std::strerror(errno));
    }
    randombytes_buf(key, crypto_secretbox_KEYBYTES);
    bool written = ::write(fd, key, crypto_secretbox_KEYBYTES) == static_cast<ssize_t>(crypto_secretbox_KEYBYTES);
    // fsync stands first so that it runs whatever the write gave; the key should reach the disk
    // before anything enciphered with it is stored.
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    // A partly written file left behind would be read as damaged next time and block the making of
    // a new key.
    if (!written) {
        ::unlink(path.c_str());
        return Fail("cannot write key file " + path);
    }
    return true;
}

}  // namespace

std::string KeyFile() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_keyFile.empty()) return g_keyFile;
    if (const char* env = std::getenv("QUORVANE_KEY_FILE"); env && *env) return env;
    const char* home = std::getenv("HOME");
    // Without a usable HOME the key file lies under the current directory.
    return std::string(home && *home ? home : ".") + "/.quorvane/secret.key";
}

void SetKeyFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_keyFile = path;
}

bool HasStoredForm(const std::string& text) { return text.compare(0, std::strlen(kPrefix), kPrefix) == 0; }

std::optional<std::string> Encrypt(const std::string& clear) {
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadKey(key, true)) return std::nullopt;
    // "hunter2" has 7 bytes, so its box takes 24 for the nonce, 16 for the tag and 7 for the
    // ciphertext: 47.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char* nonce = box.data();
    // A new nonce for each call, because one must not repeat under the same key; the same text
    // therefore has a different stored form each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.data()),
                          clear.size(), nonce, key);
    // A plain memset of a buffer about to go out of use may be optimised away; this call is not.
    sodium_memzero(key, sizeof key);
    // The encoded length counts the closing zero byte, which the resize below cuts off.
    std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return kPrefix + text;
}

std::optional<std::string> Decrypt(const std::string& stored) {
    if (!HasStoredForm(stored)) {
        Fail("not a stored secret");
        return std::nullopt;
    }
    std::string encoded = stored.substr(std::strlen(kPrefix));
    // Nothing enciphered: an empty credential.
    if (encoded.empty()) return std::string();
    // Base64 text is longer than the bytes it stands for, so its own size is room enough.
    std::vector<unsigned char> box(encoded.size());
    size_t length = 0;
    // Passing no end pointer makes trailing characters an error. The length test keeps the two
    // subtractions below from wrapping: 47 bytes leave 23 of tag and ciphertext, and so 7 of clear
    // text.
    if (sodium_init() < 0 ||
        sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        Fail("stored secret is damaged");
        return std::nullopt;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadKey(key, false)) return std::nullopt;
    size_t cipherLength = length - crypto_secretbox_NONCEBYTES;
    std::string clear(cipherLength - crypto_secretbox_MACBYTES, '\0');
    int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                            box.data() + crypto_secretbox_NONCEBYTES, cipherLength, box.data(), key);
    sodium_memzero(key, sizeof key);
    if (opened != 0) {
        Fail("stored secret does not authenticate (changed, or made with another key)");
        return std::nullopt;
    }
    return clear;
}

std::string LastError() { return g_lastError; }

}  // namespace qv::secret
