"""A small SMTP server on loopback for the tests: every message it receives is saved as a JSON
file (envelope, decoded headers and body, and the login of the session) in the folder given as
the first argument. It prints "PORT <n>" once it listens and stops when its standard input
closes."""

import email
import email.policy
import json
import os
import socket
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

out_dir = sys.argv[1]
session_login = {}


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        legacy = email.message_from_bytes(raw)
        self.count += 1
        data = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(msg["From"]),
            "to": str(msg["To"]),
            "subject": str(msg["Subject"]),
            "raw_subject": str(legacy["Subject"]),
            "date": str(msg["Date"]),
            "message_id": str(msg["Message-ID"]),
            "mime_version": str(msg["MIME-Version"]),
            "content_type": msg.get_content_type(),
            "charset": msg.get_content_charset(),
            "cte": str(msg["Content-Transfer-Encoding"]),
            "x_mailer": str(msg["X-Mailer"]),
            "body": msg.get_content(),
            "login": session_login.get("login"),
            "password": session_login.get("password"),
        }
        tmp = os.path.join(out_dir, ".msg%d.tmp" % self.count)
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False)
        os.rename(tmp, os.path.join(out_dir, "msg%d.json" % self.count))
        return "250 Message accepted for delivery"


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword):
        session_login["login"] = auth_data.login.decode("utf-8")
        session_login["password"] = auth_data.password.decode("utf-8")
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


port = free_port()
controller = Controller(Handler(), hostname="127.0.0.1", port=port, authenticator=authenticator,
                        auth_require_tls=False)
controller.start()
print("PORT %d" % port, flush=True)
sys.stdin.read()
controller.stop()
