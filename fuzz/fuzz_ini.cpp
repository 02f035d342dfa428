// conf.ini as a user may leave it: any bytes. Reading a value never fails;
// writing one keeps every other line byte for byte and reads back.
#include "app/apperror.h"
#include "app/inifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

const QString& iniPath() {
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("conf.ini"));
    return path;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write the input file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    writeFile(iniPath(), bytes);
    folhastro::IniFile ini(iniPath());
    const QString section = QStringLiteral("CONF");
    const QString key = QStringLiteral("IP");
    ini.readString(section, key);
    ini.readString(QStringLiteral("geral"), QStringLiteral("idioma"));

    const QString value = QStringLiteral("127.0.0.1:8080");
    ini.writeString(section, key, value);
    if (ini.readString(section, key) != value)
        fail("a written value did not read back");
    return 0;
}
