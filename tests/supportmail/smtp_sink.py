#!/usr/bin/python3
"""A mail sink on loopback for the support e-mail tests.

Usage: smtp_sink.py PORT FOLDER [--security none|starttls|implicit]
                                [--cert PEM_BASE] [--login USER:PASSWORD] [--exclude MECH]
       smtp_sink.py makecerts FOLDER

Runs an aiosmtpd server on 127.0.0.1:PORT, prints "ready" once it takes
connections, and writes each message it accepts to FOLDER as msgN.json
(the envelope, the transport's security and login, and the message as a
standard parser reads it: decoded headers, addresses, the date's offset,
the decoded body, the parser's complaints) and msgN.eml (the data exactly
as received, after the server has undone the dot-stuffing). Stops when its
standard input closes.

--security starttls offers STARTTLS and takes mail only over TLS;
implicit speaks TLS from the first byte; both use PEM_BASE.crt and
PEM_BASE.key. --login requires AUTH with that login (PLAIN or LOGIN);
--exclude MECHANISM leaves one of them out.

makecerts writes a certificate authority of the test's own (ca.crt) and
three server certificates signed by it: good (for localhost), wronghost
(for another host) and expired (for localhost, expired a year ago).
"""
import datetime
import email
import email.policy
import json
import logging
import os
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "msg%d" % self.count)
        record = {"helo": session.host_name, "mail_from": envelope.mail_from,
                  "rcpt_tos": envelope.rcpt_tos,
                  "tls": server.transport.get_extra_info("ssl_object") is not None,
                  "login": session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None,
                  "mail_options": envelope.mail_options}
        try:
            msg = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
            headers = {}
            defects = [type(d).__name__ for d in msg.defects]
            for name, value in msg.items():
                headers[name] = str(value)
                defects += [type(d).__name__ for d in getattr(value, "defects", [])]
            def address(name):
                h = msg[name]
                if h is None or not h.addresses:
                    return None
                return [h.addresses[0].display_name, h.addresses[0].addr_spec]
            date = msg["Date"]
            record.update({
                "headers": headers, "from": address("From"), "to": address("To"),
                "date_offset": date.datetime.utcoffset().total_seconds()
                if date is not None and date.datetime is not None and date.datetime.utcoffset() is not None else None,
                "body": msg.get_content().replace("\r\n", "\n"), "cte": msg["Content-Transfer-Encoding"],
                "defects": defects})
        except Exception as e:  # the test shows what the parser couldn't read
            record["parse_error"] = repr(e)
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(record, f)
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".eml.part", base + ".eml")
        return "250 Message accepted for delivery"


def make_certs(folder):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    now = datetime.datetime.now(datetime.timezone.utc)
    def name(cn):
        return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])
    def write(base, cert, key):
        with open(os.path.join(folder, base + ".crt"), "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.PEM))
        if key is not None:
            with open(os.path.join(folder, base + ".key"), "wb") as f:
                f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()))
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = (x509.CertificateBuilder().subject_name(name("Quillbox Test Authority")).issuer_name(name("Quillbox Test Authority"))
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - datetime.timedelta(days=2)).not_valid_after(now + datetime.timedelta(days=30))
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False, key_encipherment=False,
                                       data_encipherment=False, key_agreement=False, key_cert_sign=True,
                                       crl_sign=True, encipher_only=False, decipher_only=False), critical=True)
          .sign(ca_key, hashes.SHA256()))
    write("ca", ca, None)
    for base, host, start, end in (("good", "localhost", -1, 30), ("wronghost", "mail.elsewhere.example", -1, 30),
                                   ("expired", "localhost", -400, -365)):
        key = ec.generate_private_key(ec.SECP256R1())
        cert = (x509.CertificateBuilder().subject_name(name(host)).issuer_name(ca.subject)
                .public_key(key.public_key()).serial_number(x509.random_serial_number())
                .not_valid_before(now + datetime.timedelta(days=start)).not_valid_after(now + datetime.timedelta(days=end))
                .add_extension(x509.SubjectAlternativeName([x509.DNSName(host)]), critical=False)
                .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
                .sign(ca_key, hashes.SHA256()))
        write(base, cert, key)


def main():
    # The implicit-TLS server requires AUTH without aiosmtpd's own TLS check
    # (see below), and the certificate tests break handshakes off: its
    # warnings and tracebacks about those are expected.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    import warnings
    warnings.simplefilter("ignore")
    if sys.argv[1] == "makecerts":
        make_certs(sys.argv[2])
        print("ready", flush=True)
        return
    port = int(sys.argv[1])
    args = sys.argv[3:]
    options = dict(zip(args[0::2], args[1::2]))
    security = options.get("--security", "none")
    login = options.get("--login")
    kwargs = {}
    context = None
    if security != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        base = options["--cert"]
        context.load_cert_chain(base + ".crt", base + ".key")
    if security == "starttls":
        kwargs.update(tls_context=context, require_starttls=True)
    if login is not None:
        user, password = login.split(":", 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
                and auth_data.password.decode() == password
            return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)
        # A server speaking TLS from the first byte is over TLS already
        # (aiosmtpd counts only STARTTLS as TLS for its own check).
        kwargs.update(auth_required=True, auth_require_tls=security == "starttls", authenticator=authenticator)
    if "--exclude" in options:
        kwargs["auth_exclude_mechanism"] = options["--exclude"].split(",")
    handler = Sink(sys.argv[2])
    if security == "implicit":
        kwargs["ssl_context"] = context
    controller = Controller(handler, hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    print("ready", flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
