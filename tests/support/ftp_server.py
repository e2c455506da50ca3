"""A throw-away FTP server for tests.

Serves one folder to one user with a password on 127.0.0.1 and a free port,
and prints that port on its first line of output once it listens. With
--stall-after N the data connection sends the first N bytes of a file (at
most) and then nothing more, like a server that hangs in mid-transfer.
Runs until it is terminated.
"""

import argparse
import logging
import sys
from timeit import default_timer

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class StallingDTPHandler(ThrottledDTPHandler):
    """Sends one burst of write_limit bytes, then pauses for two hours."""

    def _throttle_bandwidth(self, len_chunk, max_speed):
        self._timenext = default_timer() + 3600
        super()._throttle_bandwidth(len_chunk, max_speed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--stall-after", type=int, default=0)
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.banner = "test server ready"
    Handler.auth_failed_timeout = 0.01
    if args.stall_after > 0:
        StallingDTPHandler.write_limit = args.stall_after
        Handler.dtp_handler = StallingDTPHandler

    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()


if __name__ == "__main__":
    sys.exit(main())
