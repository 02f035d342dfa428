/*
 * Installs a filtered translator for Qt's own texts. installQtTranslations tries two folders in
 * turn and installs the first translation file that loads. From then on Qt asks the translator for
 * texts, and translate answers only for contexts that match its list of widget classes; the others
 * fall through to Qt's source text.
 */
#include "qttranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace folhastro {

namespace {

// Only the texts of Qt's widgets and standard dialogs are translated. The
// texts of the network and file layers stay as Qt writes them: the program
// shows them as the platform's error messages, which keep their own words.
class WidgetTextsTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        // Entries are prefixes, not whole names: "QPrint" also covers "QPrintDialog" and
        // "QPrintPreviewDialog". A class that matches none of them stays untranslated even when
        // the loaded file has its texts.
        static const char* const widgetContexts[] = {"QFileDialog",
                                                     "QFileSystemModel",
                                                     "QSideBar",
                                                     "QColorDialog",
                                                     "QFontDialog",
                                                     "QPrint",
                                                     "QPageSetup",
                                                     "QCupsJobWidget",
                                                     "QDialogButtonBox",
                                                     "QPlatformTheme",
                                                     "QGnomeTheme",
                                                     "QMessageBox",
                                                     "QInputDialog",
                                                     "QProgressDialog",
                                                     "QErrorMessage",
                                                     "QWizard",
                                                     "QLineEdit",
                                                     "QWidgetTextControl",
                                                     "QTextControl",
                                                     "QUnicodeControlCharacterMenu",
                                                     "QAbstractSpinBox",
                                                     "QScrollBar",
                                                     "QToolBar",
                                                     "QDockWidget",
                                                     "QTabBar",
                                                     "QMenuBar",
                                                     "QComboBox",
                                                     "QToolButton",
                                                     "QCalendarWidget",
                                                     "QAccessibleButton",
                                                     "QUndo",
                                                     "QFontDatabase",
                                                     "QWhatsThisAction",
                                                     "QMdi",
                                                     "QDialog"};
        // A null context becomes an empty name, which matches no prefix.
        const QByteArrayView name(context ? context : "");
        for (const char* prefix : widgetContexts) {
            if (name.startsWith(prefix))
                return QTranslator::translate(context, sourceText, disambiguation, n);
        }
        // A null string tells Qt that this translator has no answer, so it goes on to other
        // translators and finally to the source text; "QNetworkReply" ends up here.
        return {};
    }
};

} // namespace

bool installQtTranslations(QCoreApplication& application, const QString& programFolder) {
    // The program speaks Portuguese whatever the system's language is.
    const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
    const QStringList folders{QDir(programFolder).filePath(QStringLiteral("translations")),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        // The application is the parent and so the owner, because installTranslator only registers
        // the object and does not take it over.
        auto* translator = new WidgetTextsTranslator(&application);
        // File names are tried from specific to general, such as "qtbase_pt_BR" before
        // "qtbase_pt"; when none loads, the next folder gets its turn.
        if (translator->load(portuguese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            // The first hit wins; the folders are not combined.
            return true;
        }
        // Without this the unused translator would stay a child of the application until it ends.
        delete translator;
    }
    return false;
}

} // namespace folhastro
