/*
 * Finds rclone's configuration file by asking rclone for its paths, and cuts two OAuth template
 * keys out of one remote's section. resolveRcloneConfigURL() runs the command and hands the
 * printed text to configFilePathFromPathsOutput(). stripOAuthTemplateKeys() reads the file, lets
 * textWithoutTemplateKeys() work on the decoded text and writes back what it returns; an empty
 * optional there means nothing needs writing. The two text functions touch no files.
 */
#include "rclone/RcloneOAuthBranding.h"

#include "errors/MarblethorneError.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace mt::RcloneOAuthBranding {

namespace {

const QLatin1String kConfigFilePrefix("Config file:");

bool isBlankOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString trimBlanksAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrTab(text[begin]))
        ++begin;
    while (end > begin && isBlankOrTab(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The key of one configuration line ("key = value", or a bare word), or an
// empty text for a line without one.
QString lineKey(const QString &line)
{
    // Splitting the file on line feeds leaves a carriage return at the end of a CRLF line.
    // Trimming drops it from this copy, so it cannot end up in the key of a bare word.
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Leading equals signs are skipped, so the key ends at the first one after other text: "==a =
    // b=c" gives "a".
    qsizetype start = 0;
    while (start < trimmed.size() && trimmed[start] == QLatin1Char('='))
        ++start;
    qsizetype end = trimmed.indexOf(QLatin1Char('='), start);
    if (end < 0)
        end = trimmed.size();
    return trimBlanksAndTabs(trimmed.mid(start, end - start));
}

} // namespace

std::optional<QString> configFilePathFromPathsOutput(const QString &output)
{
    // Every line separator counts, as rclone's output may come from any platform.
    static const QRegularExpression separators(QStringLiteral("[\\n\\r\\x{000B}\\f\\x{0085}\\x{2028}\\x{2029}]"));
    const QStringList lines = output.split(separators, Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (!line.startsWith(kConfigFilePrefix))
            continue;
        // For "Config file: /a/rclone.conf" the prefix takes 12 characters, and trimming drops the
        // blank left before the path.
        const QString path = line.mid(kConfigFilePrefix.size()).trimmed();
        // The first line with the prefix decides: when no path follows it, later lines are not
        // tried.
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

QCoro::Task<QUrl> resolveRcloneConfigURL(CancellationToken token)
{
    const QStringList args = RcloneCommands::configPaths();
    const QString output = co_await RcloneRunner::run(args, std::nullopt, std::move(token));
    const std::optional<QString> path = configFilePathFromPathsOutput(output);
    if (!path)
        throw MarblethorneError::scanFailed(QStringLiteral("connection"),
                                            QStringLiteral("Could not find rclone config file path."));
    co_return QUrl::fromLocalFile(*path);
}

std::optional<QString> textWithoutTemplateKeys(const QString &text, const QString &remoteName)
{
    // Splitting on line feeds alone keeps carriage returns inside their lines, and a final line
    // feed becomes an empty last element, so the join below puts both back: "[a]\nconfig_template
    // = x\n" becomes "[a]\n".
    QStringList lines = text.split(QLatin1Char('\n'));
    const QString header = QLatin1Char('[') + remoteName + QLatin1Char(']');
    const qsizetype headerIndex = lines.indexOf(header);
    if (headerIndex < 0 || headerIndex == lines.size() - 1)
        return std::nullopt;

    bool changed = false;
    qsizetype i = headerIndex + 1;
    // The section ends at the next line that starts with a bracket, so the same keys in later
    // sections stay.
    while (i < lines.size() && !lines[i].startsWith(QLatin1Char('['))) {
        const QString key = lineKey(lines[i]);
        if (key == QLatin1String("config_template_file") || key == QLatin1String("config_template")) {
            // The following line moves into position i, so i must not advance here, or a second
            // template key directly below would be skipped.
            lines.removeAt(i);
            changed = true;
        } else {
            ++i;
        }
    }
    if (!changed)
        return std::nullopt;
    QString result = lines.join(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')) && !result.endsWith(QLatin1Char('\n')))
        result += QLatin1Char('\n');
    return result;
}

void stripOAuthTemplateKeys(const QUrl &configURL, const QString &remoteName)
{
    const QString path = configURL.toLocalFile();
    if (!QFileInfo::exists(path))
        return;

    QFile file(path);
    // Opened without the text flag, so carriage returns reach the decoder unchanged.
    if (!file.open(QIODevice::ReadOnly))
        throw RcloneConfigFileError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll() cannot report a failure itself and may return only part of the file. Without this
    // check the shortened text could replace the whole configuration.
    if (file.error() != QFileDevice::NoError)
        throw RcloneConfigFileError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    file.close();

    // A leading byte order mark stays part of the text, so a rewrite keeps it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    // Invalid bytes decode to replacement characters, and writing those back would destroy the
    // original bytes, so such a file is refused even if the section holds no template key.
    if (decoder.hasError())
        throw RcloneConfigFileError(QStringLiteral("Could not read %1: the file is not UTF-8 text").arg(path));

    const std::optional<QString> stripped = textWithoutTemplateKeys(text, remoteName);
    if (!stripped)
        return;

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw RcloneConfigFileError(QStringLiteral("Could not create the folder %1").arg(folder));

    // QSaveFile writes a temporary file beside the target and renames it over
    // the old one: a failure leaves the old file whole, and the file keeps its
    // permissions (rclone creates it 0600; it holds credentials).
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw RcloneConfigFileError(QStringLiteral("Could not write %1: %2").arg(path, out.errorString()));
    const QByteArray newBytes = stripped->toUtf8();
    // A short write skips commit(), and a QSaveFile destroyed without a commit discards its
    // temporary file.
    if (out.write(newBytes) != newBytes.size() || !out.commit())
        throw RcloneConfigFileError(QStringLiteral("Could not write %1: %2").arg(path, out.errorString()));
}

} // namespace mt::RcloneOAuthBranding
