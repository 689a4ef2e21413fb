// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/generators/l10n/catalogue.h"

#include "core/utils/ordered_json.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>

namespace qf::l10ngen {

// Prints one line in the form file:line: error: key "k": message, leaving out the line when it is
// 0 and the key when it is empty. It also raises the count that the loaders compare before and
// after their work, so reporting an error here is what makes a load fail.
void Diagnostics::error(const QString &file, int line, const QString &key, const QString &message)
{
    ++m_errors;
    QString where = file;
    if (line > 0)
        where += QLatin1Char(':') + QString::number(line);
    QString text = where + QStringLiteral(": error: ");
    if (!key.isEmpty())
        text += QStringLiteral("key \"") + key + QStringLiteral("\": ");
    text += message;
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// Notes go to standard output and do not count as errors.
void Diagnostics::note(const QString &message)
{
    std::fprintf(stdout, "qf_l10n_gen: %s\n", message.toUtf8().constData());
}

// index maps a key to its position in messages. The result is null for an unknown key, and
// otherwise points into messages, so do not hold it while more messages are being added.
const Message *Catalogue::find(const QString &key) const
{
    const auto it = index.constFind(key);
    return it == index.cend() ? nullptr : &messages[*it];
}

namespace {

// Used for keys and for declared placeholder names alike. "tripTitle" passes; "TripTitle",
// "trip_title" and "class" do not.
bool isIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[a-z][A-Za-z0-9]*$"));
    // The first three entries are not C++ words but are refused as names all the same.
    static const QSet<QString> reserved = {
        QStringLiteral("of"),       QStringLiteral("localeName"), QStringLiteral("layoutDirection"),
        QStringLiteral("auto"),     QStringLiteral("bool"),       QStringLiteral("case"),
        QStringLiteral("char"),     QStringLiteral("class"),      QStringLiteral("const"),
        QStringLiteral("default"),  QStringLiteral("delete"),     QStringLiteral("do"),
        QStringLiteral("double"),   QStringLiteral("else"),       QStringLiteral("enum"),
        QStringLiteral("float"),    QStringLiteral("for"),        QStringLiteral("if"),
        QStringLiteral("int"),      QStringLiteral("long"),       QStringLiteral("namespace"),
        QStringLiteral("new"),      QStringLiteral("operator"),   QStringLiteral("private"),
        QStringLiteral("public"),   QStringLiteral("return"),     QStringLiteral("short"),
        QStringLiteral("signed"),   QStringLiteral("sizeof"),     QStringLiteral("static"),
        QStringLiteral("struct"),   QStringLiteral("switch"),     QStringLiteral("template"),
        QStringLiteral("this"),     QStringLiteral("typename"),   QStringLiteral("union"),
        QStringLiteral("unsigned"), QStringLiteral("using"),      QStringLiteral("virtual"),
        QStringLiteral("void"),     QStringLiteral("while"),
    };
    return re.match(name).hasMatch() && !reserved.contains(name);
}

// The lines of the members of the top-level object, by name, in file order. The JSON parser
// keeps only the last of two members with one name, so duplicates are found here.
QHash<QString, QList<int>> memberLines(const QByteArray &raw)
{
    QHash<QString, QList<int>> lines;
    // Depth 1 is the inside of the top-level object. Names found deeper belong to metadata or to
    // cases and are not recorded.
    int depth = 0;
    int line = 1;
    // readJson calls this only after the parser has accepted the same bytes, so brackets and
    // quotes are known to match.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\n') {
            ++line;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const qsizetype begin = i + 1;
            const int startLine = line;
            // Strings are stepped over as a whole, at any depth, so that a brace inside a text
            // such as "{name}" does not change the depth. A backslash skips the character after
            // it, which keeps an escaped quote from ending the string.
            for (++i; i < raw.size() && raw[i] != '"'; ++i) {
                if (raw[i] == '\\')
                    ++i;
                else if (raw[i] == '\n')
                    ++line;
            }
            if (depth != 1)
                continue;
            // Only a colon after the closing quote tells a name from a string value, and white
            // space may stand between the two.
            qsizetype j = i + 1;
            while (j < raw.size() && (raw[j] == ' ' || raw[j] == '\t' || raw[j] == '\r' || raw[j] == '\n'))
                ++j;
            if (j < raw.size() && raw[j] == ':')
                lines[QString::fromUtf8(raw.mid(begin, i - begin))] << startLine;
        }
    }
    return lines;
}

int lineOfOffset(const QByteArray &raw, qsizetype offset)
{
    return int(raw.left(offset).count('\n')) + 1;
}

// Keeps the parsed tree together with the line numbers that messages need. The lines are found by
// a separate scan of the raw bytes.
struct RawFile {
    OrderedJson root;
    QHash<QString, QList<int>> memberLines;

    // The line of the nth member named key; 0 when it cannot be told.
    int line(const QString &key, int nth = 0) const { return memberLines.value(key).value(nth); }
};

// Every way to an empty result reports an error first, so callers just return.
std::optional<RawFile> readJson(const QString &path, Diagnostics &diag)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        diag.error(path, 0, {}, QStringLiteral("cannot read the file: ") + file.errorString());
        return std::nullopt;
    }
    const QByteArray raw = file.readAll();
    QString why;
    auto root = OrderedJson::parse(raw, &why);
    if (!root) {
        // The parser reports "<reason> at offset <n>"; turn the offset into a line.
        static const QRegularExpression re(QStringLiteral("at offset (\\d+)$"));
        const auto m = re.match(why);
        const int line = m.hasMatch() ? lineOfOffset(raw, m.captured(1).toLongLong()) : 0;
        diag.error(path, line, {}, QStringLiteral("not valid JSON: ") + why);
        return std::nullopt;
    }
    if (!root->isObject()) {
        diag.error(path, 1, {}, QStringLiteral("the file must hold one JSON object"));
        return std::nullopt;
    }
    // The tree is moved out of root, so only parsed may be used from here on.
    RawFile parsed{std::move(*root), memberLines(raw)};
    bool unique = true;
    // All repeated keys are reported before the file is refused, each at its second place. The
    // table is a hash, so the order of these reports is not the file order.
    for (auto it = parsed.memberLines.cbegin(); it != parsed.memberLines.cend(); ++it)
        if (it.value().size() > 1) {
            diag.error(path, it.value()[1], it.key(), QStringLiteral("the key stands twice"));
            unique = false;
        }
    if (!unique)
        return std::nullopt;
    return parsed;
}

// A text is a JSON string, or an array of strings that are its lines.
std::optional<QString> textOf(const OrderedJson &value)
{
    if (value.isString())
        return value.toString();
    // An empty array has no lines and counts as no text, like a number or an object.
    if (!value.isArray() || value.size() == 0)
        return std::nullopt;
    QStringList lines;
    for (const auto &line : value.toArray()) {
        if (!line.isString())
            return std::nullopt;
        lines << line.toString();
    }
    // The array ["a", "b"] becomes "a", a line break and "b", the same as one string with \n in
    // it.
    return lines.join(QLatin1Char('\n'));
}

// Characters a translator cannot see or that would garble the interface.
QString badCharacters(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Line breaks are allowed because textOf joins lines with them. A tab is not, as it falls
        // under the control characters below.
        if (c == u'\n')
            continue;
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            return QStringLiteral("holds the control character U+%1")
                .arg(unsigned(c), 4, 16, QLatin1Char('0'));
        // Characters beyond U+FFFF take two units. A complete pair is stepped over here, so a low
        // surrogate that the loop does meet has no partner before it.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                ++i;
                continue;
            }
            return QStringLiteral("holds a broken surrogate pair");
        }
        if (QChar::isLowSurrogate(c))
            return QStringLiteral("holds a broken surrogate pair");
    }
    // An empty result means that nothing bad was found.
    return {};
}

// Literal parts are ignored: "{n} of {n} for {name}" gives n = 2 and name = 1. The map is sorted
// by name, so reports built from it list placeholders in a stable order.
QMap<QString, int> placeholderCounts(const std::vector<Segment> &segments)
{
    QMap<QString, int> counts;
    for (const auto &s : segments)
        if (s.placeholder)
            ++counts[s.text];
    return counts;
}

// Gives "0 times", "once", "2 times" for use inside error messages.
QString times(int n)
{
    return n == 1 ? QStringLiteral("once") : QString::number(n) + QStringLiteral(" times");
}

// Checks that apply to every text of every catalogue; returns its placeholder counts.
std::optional<QMap<QString, int>> checkText(const QString &text, const QString &path, int line,
                                            const QString &key, Diagnostics &diag)
{
    // The checks stop at the first failure, so one text yields at most one error here. An empty
    // optional means that the error is already reported, while an empty map means a good text
    // without placeholders.
    if (text.trimmed().isEmpty()) {
        diag.error(path, line, key, QStringLiteral("the text is empty"));
        return std::nullopt;
    }
    if (const QString bad = badCharacters(text); !bad.isEmpty()) {
        diag.error(path, line, key, QStringLiteral("the text ") + bad);
        return std::nullopt;
    }
    if (text.contains(QStringLiteral("://"))) {
        diag.error(path, line, key,
                   QStringLiteral("the text holds a web address; links come from build settings"));
        return std::nullopt;
    }
    QString why;
    // splitText explains a failure through why, and that wording becomes the message as it is.
    const auto segments = splitText(text, &why);
    if (!segments) {
        diag.error(path, line, key, why);
        return std::nullopt;
    }
    return placeholderCounts(*segments);
}

// Settles only the shape of the value: an object of cases for a selection, otherwise a text. What
// the texts say is left to checkMessage.
std::optional<Message> readMessage(const QString &key, const OrderedJson &value, bool selection,
                                   const QString &path, int line, Diagnostics &diag)
{
    Message m;
    m.key = key;
    m.line = line;
    if (selection) {
        if (!value.isObject()) {
            diag.error(path, line, key,
                       QStringLiteral("expected an object of cases such as {\"n\": \"N\", ...}"));
            return std::nullopt;
        }
        // A case must be one string; the array form that other texts may use is not accepted here.
        // The order of the file is kept.
        for (const auto &[code, text] : value.toObject()) {
            if (!text.isString()) {
                diag.error(path, line, key,
                           QStringLiteral("case \"") + code + QStringLiteral("\" is not a text"));
                return std::nullopt;
            }
            m.cases.emplace_back(code, text.toString());
        }
        return m;
    }
    const auto text = textOf(value);
    if (!text) {
        diag.error(path, line, key,
                   QStringLiteral("expected a text, or an array of texts that are its lines"));
        return std::nullopt;
    }
    m.text = *text;
    return m;
}

// The checks every catalogue shares: the text's form, its placeholders against the template.
bool checkMessage(const Message &m, const KeySpec &spec, const QMap<QString, int> &expected,
                  const QString &path, Diagnostics &diag)
{
    if (spec.selection) {
        // The loops go on after a failure and only clear ok, so one run shows all problems of the
        // message.
        bool ok = true;
        QSet<QString> seen;
        for (const auto &[code, text] : m.cases) {
            // For the template itself this cannot fail, because loadTemplate fills spec.cases from
            // the same message. It matters for translations.
            if (!spec.cases.contains(code)) {
                diag.error(path, m.line, m.key,
                           QStringLiteral("unknown case \"") + code + QStringLiteral("\"; the cases are ") +
                               spec.cases.join(QStringLiteral(", ")));
                ok = false;
                continue;
            }
            seen.insert(code);
            // Errors in a case text name the key and the case together, as in "wind.n".
            const auto counts = checkText(text, path, m.line, m.key + QLatin1Char('.') + code, diag);
            if (!counts) {
                ok = false;
            } else if (!counts->isEmpty()) {
                diag.error(path, m.line, m.key, QStringLiteral("a case text cannot hold placeholders"));
                ok = false;
            }
        }
        // The loop above finds cases that are too many, this one those that are lacking. Together
        // they demand exactly the set of the template.
        for (const auto &code : spec.cases)
            if (!seen.contains(code)) {
                diag.error(path, m.line, m.key, QStringLiteral("case \"") + code + QStringLiteral("\" is missing"));
                ok = false;
            }
        return ok;
    }

    const auto counts = checkText(m.text, path, m.line, m.key, diag);
    if (!counts)
        return false;
    bool ok = true;
    // Names the text uses but may not. Wrong counts of permitted names are handled by the next
    // loop.
    for (auto it = counts->cbegin(); it != counts->cend(); ++it)
        if (!expected.contains(it.key())) {
            diag.error(path, m.line, m.key,
                       QStringLiteral("unknown placeholder {") + it.key() + QStringLiteral("}") +
                           (expected.isEmpty() ? QStringLiteral("; this text takes none")
                                               : QStringLiteral("; it takes ") +
                                                     QStringList(expected.keys()).join(QStringLiteral(", "))));
            ok = false;
        }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // value gives 0 for a name that is absent, so a forgotten placeholder is caught here too.
        // If English has {n} twice and the text once, the report says that it appears once and
        // that the English text has it 2 times.
        const int have = counts->value(it.key());
        if (have != it.value()) {
            diag.error(path, m.line, m.key,
                       QStringLiteral("placeholder {") + it.key() + QStringLiteral("} appears ") + times(have) +
                           QStringLiteral(", the English text has it ") + times(it.value()));
            ok = false;
        }
    }
    // The count must match exactly, so both a dropped and an added product name are errors. An
    // expected count of 0 forbids the name.
    const int product = int(m.text.count(QStringView(kProductName)));
    if (product != spec.productName) {
        diag.error(path, m.line, m.key,
                   QStringLiteral("the product name appears ") + times(product) + QStringLiteral(", expected ") +
                       (spec.productName == 0 ? QStringLiteral("never") : times(spec.productName)));
        ok = false;
    }
    return ok;
}

// Gives what a translation must match. The result of find is used without a null check, which
// holds because loadTemplate adds a spec only together with its English message.
QMap<QString, int> englishCounts(const Catalogue &english, const KeySpec &spec)
{
    if (spec.selection)
        return {};
    QString why;
    const auto segments = splitText(english.find(spec.key)->text, &why);
    return segments ? placeholderCounts(*segments) : QMap<QString, int>{};
}

void addMessage(Catalogue &c, Message m)
{
    // The order matters: before the push the size is the position the message will get, and m.key
    // must be read before m is moved away.
    c.index.insert(m.key, c.messages.size());
    c.messages.push_back(std::move(m));
}

// The comparison is exact, including case. Both loaders ignore the result and rely on the error it
// adds to the count.
bool checkLocaleMember(const RawFile &file, const QString &locale, const QString &path, Diagnostics &diag)
{
    const auto &value = file.root[u"@@locale"];
    if (!value.isString() || value.toString() != locale) {
        diag.error(path, file.line(QStringLiteral("@@locale")), {},
                   QStringLiteral("\"@@locale\" must be \"") + locale + QStringLiteral("\", the locale of the file name"));
        return false;
    }
    return true;
}

}  // namespace

// Cuts a text into literal and placeholder segments: "Hi {name}!" gives "Hi ", the placeholder
// name, and "!". On failure it writes the reason through why, so why must not be null. There is no
// way to write a literal brace.
std::optional<std::vector<Segment>> splitText(const QString &text, QString *why)
{
    static const QRegularExpression name(QStringLiteral("^[a-z][A-Za-z0-9]*$"));
    std::vector<Segment> out;
    QString literal;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The closing brace of a placeholder is stepped over below, so one that shows up here has
        // no partner.
        if (c == QLatin1Char('}')) {
            *why = QStringLiteral("a \"}\" without its \"{\"; placeholders are written {name}");
            return std::nullopt;
        }
        if (c != QLatin1Char('{')) {
            literal += c;
            continue;
        }
        // Everything up to the next closing brace has to be a name. "{}", "{two words}" and
        // "{a{b}" all fail, as does a brace that is never closed.
        const qsizetype end = text.indexOf(QLatin1Char('}'), i + 1);
        const QString inner = end < 0 ? QString() : text.mid(i + 1, end - i - 1);
        if (end < 0 || !name.match(inner).hasMatch()) {
            *why = QStringLiteral("a \"{\" that does not start a placeholder; placeholders are written "
                                  "{name} with the name as in the English text");
            return std::nullopt;
        }
        // Empty literals are left out, so "{a}{b}" gives exactly two segments.
        if (!literal.isEmpty())
            out.push_back({literal, false});
        literal.clear();
        out.push_back({inner, true});
        // Stops on the closing brace; the loop's own step then moves past it.
        i = end;
    }
    if (!literal.isEmpty())
        out.push_back({literal, false});
    return out;
}

// Reads the English catalogue and derives from it the rules that translations are held to. It goes
// on past a bad key to gather further errors, yet gives a result only when there were none. specs
// and the catalogue grow in step, in file order.
std::optional<std::pair<std::vector<KeySpec>, Catalogue>> loadTemplate(
    const QString &path, const QHash<QString, QString> &settings, Diagnostics &diag)
{
    const auto file = readJson(path, diag);
    if (!file)
        return std::nullopt;
    // diag may already hold errors from other files, so success is judged by the growth of the
    // count and not by its value.
    const int before = diag.errorCount();
    checkLocaleMember(*file, QStringLiteral("en"), path, diag);

    std::vector<KeySpec> specs;
    Catalogue english;
    english.locale = QStringLiteral("en");
    english.path = path;
    english.fromFile = true;
    const auto &members = file->root.toObject();
    for (const auto &[key, value] : members) {
        const int line = file->line(key);
        // This test must come before the one for a single "@", or "@@locale" would be taken for
        // the metadata of a key named "@locale".
        if (key.startsWith(QLatin1String("@@")))
            continue;
        if (key.startsWith(QLatin1Char('@'))) {
            if (!file->root.contains(QStringView(key).mid(1)))
                diag.error(path, line, key, QStringLiteral("metadata for a key that does not exist"));
            continue;
        }
        if (!isIdentifier(key)) {
            diag.error(path, line, key, QStringLiteral("a key is a lowerCamelCase name that is not a C++ word"));
            continue;
        }

        KeySpec spec;
        spec.key = key;
        // The metadata of "title" stands under "@title", before or after it in the file. Having
        // none is allowed.
        const auto &meta = file->root[QString(QLatin1Char('@') + key)];
        if (!meta.isNull() && !meta.isObject()) {
            diag.error(path, line, key, QStringLiteral("its \"@\" metadata must be an object"));
            continue;
        }
        spec.description = meta[u"description"].toString();
        // Errors in the metadata only clear ok, so that the message itself is still read and its
        // shape reported in the same run.
        bool ok = true;
        for (const auto &[name, ph] : meta[u"placeholders"].isObject() ? meta[u"placeholders"].toObject()
                                                                        : OrderedJson::Object{}) {
            const QString type = ph[u"type"].toString();
            if (!isIdentifier(name) || (type != u"String" && type != u"int")) {
                diag.error(path, line, key,
                           QStringLiteral("placeholder \"") + name +
                               QStringLiteral("\" needs a lowerCamelCase name and the type \"String\" or \"int\""));
                ok = false;
                continue;
            }
            spec.placeholders.push_back({name, type == u"int"});
        }
        if (meta[u"buildSettings"].isObject()) {
            for (const auto &[name, doc] : meta[u"buildSettings"].toObject()) {
                Q_UNUSED(doc);
                // Only the name is looked up here; the value of the setting plays no part in the
                // checks.
                if (!settings.contains(name)) {
                    diag.error(path, line, key,
                               QStringLiteral("build setting \"") + name + QStringLiteral("\" is not given to the generator"));
                    ok = false;
                }
                spec.buildSettings << name;
            }
        }
        spec.sameInEveryCatalogue = meta[u"sameInEveryCatalogue"].toBool();
        spec.sameTextAs = meta[u"sameTextAs"].toString();
        spec.productName = int(meta[u"productName"].toInt());
        // The shape of the English value decides the kind of message, and translations must then
        // use the same shape.
        spec.selection = value.isObject();
        if (spec.selection) {
            // The size is tested first, so front is not reached on an empty list.
            if (spec.placeholders.size() != 1 || spec.placeholders.front().integer) {
                diag.error(path, line, key, QStringLiteral("a selection takes exactly one String placeholder"));
                ok = false;
            }
        }
        auto message = readMessage(key, value, spec.selection, path, line, diag);
        if (!message || !ok)
            continue;
        // The English cases, in their order, become the full set that every translation has to
        // supply.
        if (spec.selection)
            for (const auto &c : message->cases)
                spec.cases << c.first;

        // In the template every placeholder that is declared is used, and the other way round.
        QMap<QString, int> declared;
        if (!spec.selection) {
            QString why;
            const auto segments = splitText(message->text, &why);
            const auto used = segments ? placeholderCounts(*segments) : QMap<QString, int>{};
            // The declared names take the count the text really has, but at least 1. A name used
            // twice expects 2 and passes, a name never used expects 1 and is reported as appearing
            // 0 times, and a name used without a declaration is missing from the map and reported
            // as unknown.
            for (const auto &p : spec.placeholders)
                declared.insert(p.name, std::max(1, used.value(p.name)));
            // Build settings appear in the text as ordinary placeholders and must be used as well.
            for (const auto &s : spec.buildSettings)
                declared.insert(s, std::max(1, used.value(s)));
        }
        // Spec and message are added together or not at all. Later code counts on this when it
        // looks up the English text of a spec without a null check.
        if (checkMessage(*message, spec, declared, path, diag)) {
            specs.push_back(spec);
            addMessage(english, std::move(*message));
        }
    }
    // A second pass, because "sameTextAs" may name a key that stands further down in the file.
    for (const auto &spec : specs)
        if (!spec.sameTextAs.isEmpty()) {
            const Message *other = english.find(spec.sameTextAs);
            if (!other || other->text != english.find(spec.key)->text)
                diag.error(path, file->line(spec.key), spec.key,
                           QStringLiteral("\"sameTextAs\" names \"") + spec.sameTextAs +
                               QStringLiteral("\", which is missing or has another text"));
        }
    if (diag.errorCount() != before)
        return std::nullopt;
    return std::make_pair(std::move(specs), std::move(english));
}

// Checks one translation against the template. parent may be null; when given, it supplies the
// texts this file leaves out. Those are used for the checks only and are not copied, so the result
// holds just the messages of its own file.
std::optional<Catalogue> loadTranslation(const QString &path, const QString &locale,
                                         const std::vector<KeySpec> &specs,
                                         const Catalogue &english, const Catalogue *parent,
                                         Diagnostics &diag)
{
    const auto file = readJson(path, diag);
    if (!file)
        return std::nullopt;
    const int before = diag.errorCount();
    checkLocaleMember(*file, locale, path, diag);

    // The pointers lead into specs, which stays unchanged during the call.
    QHash<QString, const KeySpec *> specByKey;
    for (const auto &s : specs)
        specByKey.insert(s.key, &s);

    Catalogue c;
    c.locale = locale;
    c.path = path;
    c.fromFile = true;
    // Keys are noted as soon as they are met, even when their text is then rejected, so that a
    // faulty text is not also reported as missing.
    QSet<QString> seen;
    for (const auto &[key, value] : file->root.toObject()) {
        const int line = file->line(key);
        if (key.startsWith(QLatin1String("@@")))
            continue;
        seen.insert(key);
        // "@key" objects are notes for translators; they must belong to a key.
        const QString base = key.startsWith(QLatin1Char('@')) ? key.mid(1) : key;
        // A note is looked up under the key it belongs to, so "@title" is accepted when "title" is
        // in the template, even if this file has no text for it.
        const KeySpec *spec = specByKey.value(base);
        if (!spec) {
            diag.error(path, line, key, QStringLiteral("the English template has no such key"));
            continue;
        }
        // For notes the existence of the key is all that is checked.
        if (base != key)
            continue;
        auto message = readMessage(key, value, spec->selection, path, line, diag);
        if (message && checkMessage(*message, *spec, englishCounts(english, *spec), path, diag))
            addMessage(c, std::move(*message));
    }

    // Invariants across keys, read on the texts the catalogue finally shows.
    const auto effective = [&](const QString &key) -> const Message * {
        if (const Message *m = c.find(key))
            return m;
        return parent ? parent->find(key) : nullptr;
    };
    // Walks the template and not the file, so keys that the file lacks are covered too.
    for (const auto &spec : specs) {
        const Message *m = effective(spec.key);
        // This is 0 when the text comes from the parent, and the report then names the file alone.
        const int line = file->line(spec.key);
        if (!m) {
            // A text that was present but rejected already has its own error, so only a key that
            // does not occur in the file is called missing.
            if (!seen.contains(spec.key))
                diag.error(path, 0, spec.key,
                           QStringLiteral("missing; every key of the English template needs a text (English: \"") +
                               english.find(spec.key)->text.left(60) + QStringLiteral("\")"));
            continue;
        }
        if (spec.sameInEveryCatalogue && m->text != english.find(spec.key)->text)
            diag.error(path, line, spec.key,
                       QStringLiteral("must read exactly as in English: \"") + english.find(spec.key)->text +
                           QStringLiteral("\""));
        // Both sides are the texts in effect. If a file changes one of two linked texts and takes
        // the other from its parent, the mismatch shows up here.
        if (!spec.sameTextAs.isEmpty()) {
            const Message *other = effective(spec.sameTextAs);
            // A linked key without any text is passed over, as it gets its own report when its
            // turn comes.
            if (other && other->text != m->text)
                diag.error(path, line, spec.key,
                           QStringLiteral("must have the same text as \"") + spec.sameTextAs + QStringLiteral("\""));
        }
    }
    // One error anywhere above withholds the whole catalogue, so a caller does not receive one
    // with rejected messages left out.
    if (diag.errorCount() != before)
        return std::nullopt;
    return c;
}

}  // namespace qf::l10ngen
