// Writes a test CA and one user's key material into a folder, for the demo and
// end-to-end runs: ca.crt, user.crt, user.key (PEM) and user.p12 (PKCS#12 with the
// certificate, empty password). Never for production.
//
//   make_test_keys DIR [COMMON NAME] [ORGANISATION]
#include "TestPki.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: make_test_keys DIR [COMMON NAME] [ORGANISATION]\n");
        return 2;
    }
    const QDir dir(args.at(1));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    TestPki pki;
    TestCertSpec wanted;
    wanted.subject = {{"CN", args.value(2, QStringLiteral("Test User"))}};
    if (args.size() > 3)
        wanted.subject.append({"O", args.at(3)});
    const TestIdentity user = pki.issue(wanted);
    const bool ok = pki.isValid() && !user.isNull()
                    && TestPki::writeFile(dir.filePath(QStringLiteral("ca.crt")), pki.caCertPem())
                    && TestPki::writeFile(dir.filePath(QStringLiteral("user.crt")), user.certPem())
                    && TestPki::writeFile(dir.filePath(QStringLiteral("user.key")), user.keyPem)
                    && TestPki::writeFile(dir.filePath(QStringLiteral("user.p12")), TestPki::pkcs12(user, {}, true));
    if (!ok) {
        std::fprintf(stderr, "could not write the keys\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(dir.absolutePath()));
    return 0;
}
