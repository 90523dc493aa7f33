// What the terminal reads from beside the program or from local services: its settings
// file, the crypto service's XML answers and the ID-card service's JSON answer. Byte 0
// picks the reader.
#include "FuzzInput.h"
#include "app/IniFile.h"
#include "login/CryptoXmlElement.h"
#include "login/IdCardSigner.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

// Each input is one test: the first byte, taken modulo 3, picks the reader, and all later bytes
// are the text that reader gets.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Without a first byte no reader can be picked, and inputs over 64 KiB are dropped so each run
    // stays short.
    if (size < 1 || size > 1 << 16)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    switch (data[0] % 3) {
    case 0: {
        // The directory is static, so it is made once per process and every settings-file run
        // rewrites the same file inside it.
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("brontal.ini"));
        QFile f(path);
        // Truncate matters because the file is reused: without it a shorter input would keep the
        // tail of the input before it.
        fuzz::require(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const terminal::IniFile ini(path);
        (void)ini.readString(QStringLiteral("PathLoader"), QStringLiteral("PathLoaderURL"));
        (void)ini.readInteger(QStringLiteral("PathLoader"), QStringLiteral("PathLoaderURLType"), 0);
        (void)ini.readBool(QStringLiteral("Proxy"), QStringLiteral("UseProxy"), false);
        break;
    }
    case 1: {
        std::unique_ptr<terminal::CryptoXmlElement> root;
        QString error;
        (void)terminal::CryptoXmlElement::parse(bytes, &root, &error);
        // A failed parse may leave root empty, so the lookups run only on a tree the parser built.
        if (root) {
            (void)root->childText(QStringLiteral("Certificate"));
            (void)root->oidText(QStringLiteral("2.5.4.3"));
        }
        break;
    }
    default: {
        QString signature, error;
        const bool ok = terminal::IdCardSigner::ReadAnswer(QString::fromUtf8(bytes), &signature, &error);
        // The reader must either succeed or say why it failed; false with an empty error breaks
        // fuzz::require.
        fuzz::require(ok || !error.isEmpty());
        break;
    }
    }
    return 0;
}
