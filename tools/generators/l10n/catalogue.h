// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qf::l10ngen {

// Collects errors as "file:line: error: key "k": message" lines, the form editors jump to.
class Diagnostics {
public:
    void error(const QString &file, int line, const QString &key, const QString &message);
    void note(const QString &message);
    int errorCount() const { return m_errors; }

private:
    int m_errors = 0;
};

// One piece of a text: literal characters, or the name of a placeholder written {name}.
struct Segment {
    QString text;
    bool placeholder = false;
};

struct Placeholder {
    QString name;
    bool integer = false;
};

// What the English template says of one key beyond its text.
struct KeySpec {
    QString key;
    QString description;
    std::vector<Placeholder> placeholders;  // the operation's parameters, in order
    QStringList buildSettings;              // {name}s filled in at build time, not parameters
    bool selection = false;                 // the text is an object of cases, chosen by the parameter
    QStringList cases;                      // the selection codes, in template order
    bool sameInEveryCatalogue = false;
    QString sameTextAs;
    int productName = 0;  // how often the product name appears

    bool hasParameters() const { return !placeholders.empty(); }
};

// The text of one key in one catalogue: a plain text, or the texts of a selection's cases.
struct Message {
    QString key;
    int line = 0;
    QString text;
    std::vector<std::pair<QString, QString>> cases;
};

struct Catalogue {
    QString locale;
    QString path;
    bool fromFile = false;
    std::vector<Message> messages;  // in file order
    QHash<QString, qsizetype> index;

    const Message *find(const QString &key) const;
};

// The name that every catalogue may hold only where the template says so.
inline constexpr char16_t kProductName[] = u"Quillfin";

// Splits a text at its placeholders; nullopt (with the reason) for a stray brace or a bad name.
std::optional<std::vector<Segment>> splitText(const QString &text, QString *why);

// Reads the English template: the key specs in file order and the English catalogue.
// settings holds the values of the build settings that texts may name.
std::optional<std::pair<std::vector<KeySpec>, Catalogue>> loadTemplate(
    const QString &path, const QHash<QString, QString> &settings, Diagnostics &diag);

// Reads and checks one translation against the template. With a parent catalogue, keys may be
// left out and are inherited from it.
std::optional<Catalogue> loadTranslation(const QString &path, const QString &locale,
                                         const std::vector<KeySpec> &specs,
                                         const Catalogue &english, const Catalogue *parent,
                                         Diagnostics &diag);

}  // namespace qf::l10ngen
