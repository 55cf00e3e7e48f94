#!/usr/bin/env python3
"""A local stand-in for the web services rclone talks to during tests.

Binds 127.0.0.1 on a free port and prints "PORT <n>" on its first line, then
serves until it is terminated:

  GET  /auth?redirect_uri=..&state=..   the provider's sign-in page: redirects
                                        at once to redirect_uri?code=abc&state=..
  POST /token                           the token endpoint: a fixed token
  GET  /release.json                    a web GUI release record pointing at /gui.zip
  GET  /gui.zip                         a zip holding build/index.html

Every request is appended to the file given as the first argument (if any),
one "METHOD PATH" line each, so a test can see what was asked.
"""
import io
import json
import sys
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG = sys.argv[1] if len(sys.argv) > 1 else None
WEBGUI_MARKER = "marblethorne-test-web-gui"


def gui_zip():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("build/index.html", "<html><body>%s</body></html>\n" % WEBGUI_MARKER)
    return buf.getvalue()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self):
        if LOG:
            with open(LOG, "a") as f:
                f.write("%s %s\n" % (self.command, self.path))

    def reply(self, code, body=b"", content_type="text/plain", headers=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/auth":
            redirect = query.get("redirect_uri", [""])[0]
            state = query.get("state", [""])[0]
            sep = "&" if "?" in redirect else "?"
            target = redirect + sep + urllib.parse.urlencode({"code": "abc", "state": state})
            self.reply(302, headers=[("Location", target)])
        elif url.path == "/release.json":
            port = self.server.server_address[1]
            body = json.dumps({"tag_name": "v9.9.9", "assets": [
                {"browser_download_url": "http://127.0.0.1:%d/gui.zip" % port}]}).encode()
            self.reply(200, body, "application/json")
        elif url.path == "/gui.zip":
            self.reply(200, gui_zip(), "application/zip")
        else:
            self.reply(404, b"not here\n")

    def do_POST(self):
        self.record()
        length = int(self.headers.get("Content-Length", "0") or 0)
        if length:
            self.rfile.read(length)
        if urllib.parse.urlsplit(self.path).path == "/token":
            body = json.dumps({"access_token": "a", "token_type": "Bearer", "refresh_token": "r",
                               "expires_in": 3600}).encode()
            self.reply(200, body, "application/json")
        else:
            self.reply(404, b"not here\n")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
