#!/usr/bin/env python3
"""An RFC 3161 time-stamp authority on a free loopback port, for the packaging tests.

    time_stamp_authority.py CONFIG

Answers each POST (an application/timestamp-query) with `openssl ts -reply` under the [tsa]
section of the OpenSSL CONFIG. Prints "listening on http://127.0.0.1:PORT" once it is ready, then
serves until it is ended, for at most ten minutes.
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

LONGEST_QUERY = 64 * 1024


class Handler(http.server.BaseHTTPRequestHandler):
    config = ""

    def do_POST(self):
        try:
            length = int(self.headers.get("Content-Length", ""))
        except ValueError:
            length = -1
        if length <= 0 or length > LONGEST_QUERY:
            self.send_error(400, "a time-stamp query of 1 to 65536 bytes is expected")
            return
        query = self.rfile.read(length)
        with tempfile.TemporaryDirectory() as folder:
            query_file = os.path.join(folder, "query.tsq")
            reply_file = os.path.join(folder, "reply.tsr")
            with open(query_file, "wb") as out:
                out.write(query)
            made = subprocess.run(
                ["openssl", "ts", "-reply", "-config", self.config, "-queryfile", query_file, "-out", reply_file],
                capture_output=True, timeout=30)
            if made.returncode != 0:
                sys.stderr.write(made.stderr.decode(errors="replace"))
                self.send_error(500, "openssl ts -reply failed")
                return
            with open(reply_file, "rb") as reply:
                body = reply.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        pass


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: time_stamp_authority.py CONFIG")
    Handler.config = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    # Ends by itself, so a test that dies cannot leave it behind for long.
    deadline = threading.Timer(600, server.shutdown)
    deadline.daemon = True
    deadline.start()
    print(f"listening on http://127.0.0.1:{server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
