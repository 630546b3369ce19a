#!/usr/bin/python3
"""A mail sink on loopback for the support e-mail tests.

Usage: smtp_sink.py PORT FOLDER
Runs an aiosmtpd server on 127.0.0.1:PORT, prints "ready" once it takes
connections, and writes each message it accepts to FOLDER as msgN.json
(the envelope) and msgN.eml (the data exactly as received, after the
server has undone the dot-stuffing). Stops when its standard input closes.
"""
import json
import os
import sys

from aiosmtpd.controller import Controller


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "msg%d" % self.count)
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump({"helo": session.host_name, "mail_from": envelope.mail_from,
                       "rcpt_tos": envelope.rcpt_tos}, f)
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".eml.part", base + ".eml")
        return "250 Message accepted for delivery"


def main():
    port = int(sys.argv[1])
    controller = Controller(Sink(sys.argv[2]), hostname="127.0.0.1", port=port)
    controller.start()
    print("ready", flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
