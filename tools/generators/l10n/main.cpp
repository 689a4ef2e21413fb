// SPDX-License-Identifier: GPL-3.0-or-later
// qf_l10n_gen --catalogues DIR --output DIR --locales en,es,...,zh_TW [--parent zh_TW=zh]
//             [--setting name=value]...
//
// Reads DIR/app_en.json (the template) and DIR/app_<locale>.json for every other listed locale,
// checks each against the template and writes the catalogue classes. Any error fails the run
// with the file, line and key. A listed locale without a file yet gets the English texts (or its
// parent's), and the run says so.
#include "tools/generators/l10n/catalogue.h"
#include "tools/generators/l10n/code_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <map>

using namespace qf::l10ngen;

namespace {

// Returns 2, so a wrong command line can be told from the status 1 that main gives for catalogue
// errors or a failed write. Callers return its result directly.
int usage(const char *why)
{
    std::fprintf(stderr,
                 "qf_l10n_gen: %s\nusage: qf_l10n_gen --catalogues DIR --output DIR --locales en,es,... "
                 "[--parent CHILD=PARENT] [--setting NAME=VALUE]...\n",
                 why);
    return 2;
}

// QLocale accepts names such as "zh_TW". A name it does not know becomes the C locale, which reads
// left to right, so an unknown locale yields false.
bool rightToLeft(const QString &locale)
{
    return QLocale(locale).textDirection() == Qt::RightToLeft;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString catalogueDir, outputDir;
    QStringList locales;
    QHash<QString, QString> parents, settings;
    // Options come strictly in pairs: the ++i below consumes the value, so the loop step lands on
    // the next option. A last word with no partner is refused before its name is looked at.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (i + 1 >= args.size())
            return usage("an option without its value");
        const QString value = args[++i];
        // Only --parent and --setting use this position. It is the first '=', so "a=b=c" gives the
        // name "a" and the value "b=c"; eq > 0 demands a non-empty name, while the value may be
        // empty. These two options add up when repeated, whereas a repeated --locales replaces the
        // earlier list.
        const qsizetype eq = value.indexOf(QLatin1Char('='));
        if (a == u"--catalogues")
            catalogueDir = value;
        else if (a == u"--output")
            outputDir = value;
        else if (a == u"--locales")
            locales = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (a == u"--parent" && eq > 0)
            parents.insert(value.left(eq), value.mid(eq + 1));
        else if (a == u"--setting" && eq > 0)
            settings.insert(value.left(eq), value.mid(eq + 1));
        else
            return usage("unknown option");
    }
    // value(0) gives an empty string for an empty list, so a missing --locales fails here too.
    if (catalogueDir.isEmpty() || outputDir.isEmpty() || locales.value(0) != u"en")
        return usage("--catalogues, --output and --locales (starting with en) are needed");

    Diagnostics diag;
    const QDir dir(catalogueDir);
    const auto pathFor = [&](const QString &locale) {
        return QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("app_") + locale + QStringLiteral(".json")));
    };
    auto loaded = loadTemplate(pathFor(QStringLiteral("en")), settings, diag);
    if (!loaded) {
        std::fprintf(stderr, "qf_l10n_gen: the English template has errors\n");
        return 1;
    }
    // These names refer into loaded rather than copying it. The class list keeps a pointer to
    // english, so loaded has to outlive the writeSources call.
    const auto &[specs, english] = *loaded;

    // Catalogues by locale; std::map keeps pointers stable while others are added.
    std::map<QString, Catalogue> translations;
    // Filled in the order of --locales, which matters because a parent is looked up only among the
    // classes already here.
    std::vector<CatalogueClass> classes;
    QStringList own, fallback;
    // A translation that fails to load does not stop the loop, so one run can report the errors of
    // several catalogues.
    for (const auto &locale : locales) {
        if (locale == u"en") {
            classes.push_back({locale, classNameFor(locale), QStringLiteral("AppLocalizations"), &english, false});
            own << locale;
            continue;
        }
        const QString parent = parents.value(locale);
        const Catalogue *parentTexts = nullptr;
        QString base = QStringLiteral("AppLocalizationsEn");
        if (!parent.isEmpty()) {
            const auto it = std::find_if(classes.begin(), classes.end(),
                                         [&](const CatalogueClass &c) { return c.locale == parent; });
            if (it == classes.end())
                return usage("a parent must be listed before its child");
            // Null when the parent has no file of its own. The child is then loaded without a
            // parent, so it may not leave out keys, yet it still derives from the parent's class.
            parentTexts = it->texts;
            base = it->className;
        }
        const QString path = pathFor(locale);
        const Catalogue *texts = nullptr;
        if (QFileInfo::exists(path)) {
            auto c = loadTranslation(path, locale, specs, english, parentTexts, diag);
            if (c) {
                // A child states only what differs from its parent.
                if (parentTexts) {
                    Catalogue pruned;
                    pruned.locale = c->locale;
                    pruned.path = c->path;
                    pruned.fromFile = true;
                    // Only text and cases are compared, not the line number. If zh_TW repeats the
                    // text zh has for a key, the message is dropped here and the generated class
                    // inherits it.
                    for (auto &m : c->messages) {
                        const Message *p = parentTexts->find(m.key);
                        if (!p || p->text != m.text || p->cases != m.cases) {
                            // The size is taken before the push, so it is the position the message
                            // is about to get. Swapping the two lines would make each index entry
                            // point one too far.
                            pruned.index.insert(m.key, pruned.messages.size());
                            pruned.messages.push_back(m);
                        }
                    }
                    c = std::move(pruned);
                }
                texts = &translations.emplace(locale, std::move(*c)).first->second;
            }
            own << locale;
        } else {
            fallback << locale;
        }
        // Without a parent a catalogue stands on its own, or falls back to English.
        if (parent.isEmpty() && texts)
            base = QStringLiteral("AppLocalizations");
        // Three outcomes: a locale with a loaded file and no parent derives from AppLocalizations;
        // one with neither derives from AppLocalizationsEn with null texts; one with a parent
        // derives from the parent's class, whether or not it has a file.
        classes.push_back({locale, classNameFor(locale), base, texts, rightToLeft(locale)});
    }
    // Checked after all locales and before writeSources, so a run with catalogue errors leaves the
    // output directory untouched.
    if (diag.errorCount() > 0) {
        std::fprintf(stderr, "qf_l10n_gen: %d error(s) in the message catalogues\n", diag.errorCount());
        return 1;
    }
    diag.note(QStringLiteral("%1 keys; own texts: %2").arg(specs.size()).arg(own.join(QStringLiteral(", "))));
    if (!fallback.isEmpty())
        diag.note(QStringLiteral("no catalogue file yet, showing English (or the parent's texts): ") +
                  fallback.join(QStringLiteral(", ")));

    QString error;
    if (!writeSources(outputDir, specs, english, classes, settings, &error)) {
        std::fprintf(stderr, "qf_l10n_gen: %s\n", error.toUtf8().constData());
        return 1;
    }
    return 0;
}
