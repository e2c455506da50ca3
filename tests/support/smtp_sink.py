"""A throw-away SMTP sink for tests.

Listens on 127.0.0.1 and a free port, prints that port on its first line of
output once it listens, and writes every message it takes into the folder
given with --out as one file "<n>.eml": an "X-Envelope-To:" line per
recipient, then the message as received. Recipients named with --refuse (any
number of times) get "550 refused". Runs until it is terminated.
"""

import argparse
import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP


class Sink:
    def __init__(self, out, refuse):
        self.out = out
        self.refuse = {r.lower() for r in refuse}
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refuse:
            return "550 refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        temporary = os.path.join(self.out, ".%d.tmp" % self.count)
        with open(temporary, "wb") as f:
            for rcpt in envelope.rcpt_tos:
                f.write(b"X-Envelope-To: " + rcpt.encode() + b"\r\n")
            f.write(envelope.original_content or envelope.content)
        os.rename(temporary, os.path.join(self.out, "%d.eml" % self.count))
        return "250 Message accepted"


async def serve(args):
    sink = Sink(args.out, args.refuse)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(sink, hostname="sink.test", ident="test sink"), host="127.0.0.1", port=0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--refuse", action="append", default=[])
    args = parser.parse_args()
    try:
        asyncio.run(serve(args))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
