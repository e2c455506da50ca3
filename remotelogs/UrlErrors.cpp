#include "remotelogs/UrlErrors.h"

#include <algorithm>
#include <cstring>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "qv/ExportGuard.h"
#include "zanthor/Network.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The engine's last URL error text, kept by the engine object.
struct UrlErrorState {
    std::string text;
};
std::string& ErrorText() { return TheEngine().State<UrlErrorState>().text; }

struct CodeText {
    int32_t code;
    uint16_t id;
};

constexpr CodeText kTexts[] = {
    {1, 5540},    {2, 5541},    {-1, 5542},   {1000, 5543}, {1001, 5544}, {1002, 5545}, {1003, 5546},
    {1004, 5547}, {1005, 5548}, {1006, 5549}, {1007, 5550}, {1008, 5551}, {1009, 5552}, {1010, 5553},
    {1011, 5554}, {1012, 5555}, {1013, 5556}, {2001, 5557}, {2002, 5558}, {2003, 5559}, {2004, 5560},
    {2005, 5561}, {2006, 5562}, {2007, 5563}, {3001, 5564}, {3002, 5565}, {5002, 5566}, {5003, 5567},
    {5004, 5568}, {5005, 5569},
};

}  // namespace

uint16_t URLErrorTextId(int32_t code) {
    for (const CodeText& entry : kTexts)
        if (entry.code == code) return entry.id;
    return 0;
}

void URLErrorText(int32_t code) {
    uint16_t id = URLErrorTextId(code);
    if (id == 0) return;
    std::string text = LoadResourceString(id);
    if (text.size() > ZAN_URL_ERROR_SIZE - 1) text.resize(ZAN_URL_ERROR_SIZE - 1);
    ErrorText() = std::move(text);
}

void SetURLErrorMessage(std::string text) {
    if (text.size() > ZAN_URL_ERROR_SIZE - 1) text.resize(ZAN_URL_ERROR_SIZE - 1);
    ErrorText() = std::move(text);
}

void ClearURLError() {
    ErrorText().clear();
}

const std::string& LastURLError() {
    return ErrorText();
}

ZAN_NAMESPACE_END

void ZAN_GetURLErrMsg(char* out) {
    if (!out) return;
    out[0] = '\0';
    qv::Guarded([&] {
        const std::string& text = zan::LastURLError();
        size_t n = std::min<size_t>(text.size(), ZAN_URL_ERROR_SIZE - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    });
}
