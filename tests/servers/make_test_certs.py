#!/usr/bin/env python3
"""Makes the test certificates with the openssl tool into a directory.

ca.pem                  the test CA (tests trust it through SSL_CERT_FILE)
good.pem/.key           127.0.0.1 and localhost, signed by the CA
expired.pem/.key        127.0.0.1 and localhost, signed by the CA, expired in 2021
wrongname.pem/.key      wrong.invalid only, signed by the CA
selfsigned.pem/.key     127.0.0.1 and localhost, self-signed
selfsigned2.pem/.key    the same names, another self-signed certificate
byname.pem/.key         localhost only, signed by the CA
byip.pem/.key           127.0.0.1 only, signed by the CA
client.pem/.key         a client certificate (clientAuth), signed by the CA
client.p12              the same with its key as PKCS#12, passphrase CLIENT_PASSPHRASE
client-both.pem         the certificate and its key in one PEM file
"""

import os
import subprocess
import sys

NAMES = "subjectAltName=IP:127.0.0.1,DNS:localhost"
CLIENT_PASSPHRASE = "qx-client-secret-7"


def run(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def write(path, text):
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def key(name, cwd):
    run("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
        "-out", name + ".key", cwd=cwd)


def signed(name, cn, names, cwd, start=None, end=None, usage="serverAuth"):
    key(name, cwd)
    run("req", "-new", "-key", name + ".key", "-subj", "/O=Quorvex Test/CN=" + cn,
        "-out", name + ".csr", cwd=cwd)
    write(os.path.join(cwd, name + ".ext"), names + "\nbasicConstraints=CA:FALSE\n"
          "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=" + usage + "\n")
    args = ["ca", "-batch", "-config", "ca.cnf", "-in", name + ".csr", "-out", name + ".pem",
            "-extfile", name + ".ext", "-notext"]
    if start:
        args += ["-startdate", start, "-enddate", end]
    else:
        args += ["-days", "30"]
    run(*args, cwd=cwd)


def self_signed(name, cn, cwd):
    key(name, cwd)
    run("req", "-new", "-x509", "-key", name + ".key", "-subj", "/O=Quorvex Test/CN=" + cn,
        "-days", "30", "-addext", NAMES, "-out", name + ".pem", cwd=cwd)


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    os.makedirs(os.path.join(out, "newcerts"), exist_ok=True)
    write(os.path.join(out, "index.txt"), "")
    write(os.path.join(out, "serial"), "1000\n")
    write(os.path.join(out, "ca.cnf"), """[ca]
default_ca = test_ca
[test_ca]
dir = .
database = index.txt
new_certs_dir = newcerts
serial = serial
certificate = ca.pem
private_key = ca.key
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
organizationName = optional
commonName = supplied
""")
    key("ca", out)
    run("req", "-new", "-x509", "-key", "ca.key", "-subj", "/O=Quorvex Test/CN=Quorvex Test CA",
        "-days", "30", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-out", "ca.pem", cwd=out)
    signed("good", "127.0.0.1", NAMES, out)
    signed("expired", "127.0.0.1", NAMES, out, "20200101000000Z", "20210101000000Z")
    signed("wrongname", "wrong.invalid", "subjectAltName=DNS:wrong.invalid", out)
    self_signed("selfsigned", "127.0.0.1", out)
    self_signed("selfsigned2", "127.0.0.1", out)
    signed("byname", "localhost", "subjectAltName=DNS:localhost", out)
    signed("byip", "127.0.0.1", "subjectAltName=IP:127.0.0.1", out)
    signed("client", "Quorvex Test User", "subjectAltName=email:user@example.invalid", out,
           usage="clientAuth")
    run("pkcs12", "-export", "-in", "client.pem", "-inkey", "client.key", "-certfile", "ca.pem",
        "-passout", "pass:" + CLIENT_PASSPHRASE, "-out", "client.p12", cwd=out)
    with open(os.path.join(out, "client-both.pem"), "w", encoding="ascii") as both:
        for part in ("client.pem", "client.key"):
            with open(os.path.join(out, part), encoding="ascii") as f:
                both.write(f.read())
    return 0


if __name__ == "__main__":
    sys.exit(main())
