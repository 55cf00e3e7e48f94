#!/usr/bin/env python3
"""A small web server for the embedded viewer's tests.

Binds 127.0.0.1 on a free port, prints "PORT <n>" on its first line, then
serves until it is terminated. Every request is printed as one line
"REQUEST <method> <path> AUTH=<Authorization header or ->".

  page_server.py                 every path: a page whose title is "page <port> <path>"
  page_server.py --challenge     every path: 401 with a basic-authentication challenge
  /hang (any mode)               accepts and never answers
"""
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CHALLENGE = "--challenge" in sys.argv[1:]


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        auth = self.headers.get("Authorization") or "-"
        print("REQUEST GET %s AUTH=%s" % (self.path, auth), flush=True)
        if self.path.startswith("/hang"):
            time.sleep(3600)
            return
        if CHALLENGE:
            body = b"<html><body>login needed</body></html>"
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="test"')
        else:
            port = self.server.server_address[1]
            body = ("<html><head><title>page %d %s</title></head><body>page</body></html>"
                    % (port, self.path)).encode()
            self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
