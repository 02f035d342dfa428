// folhastro-sign: makes the maker's key pair and signs published executables.
//
//   folhastro-sign keygen PUBLIC_OUT SECRET_OUT
//   folhastro-sign sign SECRET_KEY FILE          (writes FILE.sig)
//
// The secret key is written only to the file named and is never printed.

#include "signing.h"

#include <cstdio>
#include <QCoreApplication>
#include <QStringList>

using namespace Qt::StringLiterals;
using namespace folhastro::signtool;

namespace {

void printLine(FILE* stream, const QString& text) {
    std::fputs(qPrintable(text + u'\n'), stream);
}

int usage() {
    printLine(stderr, u"usage: folhastro-sign keygen PUBLIC_OUT SECRET_OUT\n"
                      "       folhastro-sign sign SECRET_KEY FILE"_s);
    return 2;
}

int run(const QStringList& arguments) {
    if (arguments.size() != 4)
        return usage();
    const QString& command = arguments.at(1);
    if (command == u"keygen"_s) {
        makeKeyPair(arguments.at(2), arguments.at(3));
        printLine(stdout, u"public key written to %1, secret key to %2"_s.arg(arguments.at(2),
                                                                              arguments.at(3)));
        return 0;
    }
    if (command == u"sign"_s) {
        printLine(stdout,
                  u"signature written to %1"_s.arg(signFile(arguments.at(2), arguments.at(3))));
        return 0;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    try {
        return run(QCoreApplication::arguments());
    } catch (const ToolError& error) {
        printLine(stderr, u"folhastro-sign: "_s + error.message);
        return 1;
    }
}
