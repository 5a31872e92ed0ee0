/*
 * Carries out the handle and item functions by turning them into exiftool command lines and
 * parsing the JSON or message text that comes back. ExtractInfo runs on the shared reader and
 * stores a hash and a group table in the handle, from which the other read functions answer
 * without a new request. New values are only queued on the handle; WriteInfo turns the queue into
 * arguments for the shared writer. GetNewValue may first write that queue into a scratch file to
 * learn what a copy yields. Results are copies or new items, so they survive the next request.
 */
#include <exiftoolif/exiftool.h>

#include "argumentfile.h"
#include "exifdata.h"
#include "exiftoolprocess.h"

#include <runtimefolder/runtimefolder.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <ctime>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcExiftoolIf, "varnel.exiftoolif", QtInfoMsg)

using exiftoolif::ExifToolProcess;
using exiftoolif::Reply;
using exiftoolif::Role;

namespace {

// A pending new value: either tags copied from a file or one assigned value.
struct NewValue {
    QString source;          // copy source; empty for an assignment
    QStringList expressions; // copy: tag expressions as given
    QString tag;             // assignment: tag name
    QString value;           // assignment: value text
};

struct Groups {
    QByteArray family0;
    QByteArray family1;
    QByteArray tagName;
};

// 17 significant digits are enough to give back the same double. Whole numbers stay short, as 1
// becomes "1", but 0.1 becomes "0.10000000000000001".
QString numberText(double value)
{
    return QString::number(value, 'g', 17);
}

// Null, binary, list, hash and no-value items all give an empty text, which callers cannot tell
// from an empty string item.
QString itemText(const ExifData *item)
{
    if (!item)
        return {};
    if (item->type == ExifDataNumber)
        return numberText(item->number);
    if (item->type == ExifDataString)
        return QString::fromUtf8(item->bytes);
    return {};
}

// Splits a key of `-G0:1:4` output ("EXIF:IFD0:Copy1:Make") into groups, tag name and copy number.
bool splitJsonKey(const QByteArray &jsonKey, Groups &groups, int &copy)
{
    QList<QByteArray> parts = jsonKey.split(':');
    // A key without a group, such as "SourceFile", is no tag.
    if (parts.size() < 2)
        return false;
    groups.tagName = parts.takeLast();
    copy = 0;
    static const QRegularExpression copyGroup(QStringLiteral("^Copy(\\d+)$"));
    const QRegularExpressionMatch match = copyGroup.match(QString::fromUtf8(parts.last()));
    // The size test keeps at least one part as the group, even if that part itself looks like
    // "Copy1". The example above gives EXIF, IFD0, Make and copy 1.
    if (parts.size() > 1 && match.hasMatch()) {
        copy = match.captured(1).toInt();
        parts.removeLast();
    }
    groups.family0 = parts.value(0);
    // With a single group in the key, family 1 takes the same name as family 0.
    groups.family1 = parts.size() > 1 ? parts.at(1) : parts.at(0);
    return !groups.tagName.isEmpty();
}

// "Group:Name" or "Name" of a tag expression, lower-case.
std::pair<QString, QString> splitTag(const QString &tag)
{
    // Splits at the last colon, so "EXIF:IFD0:Make" gives "exif:ifd0" and "make".
    const qsizetype colon = tag.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return {QString(), tag.toLower()};
    return {tag.left(colon).toLower(), tag.mid(colon + 1).toLower()};
}

// Opens a folder for locking, without following a symbolic link; -1 on failure.
int openFolder(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes the scratch folders in `base` that handles of this user left when their process was
// killed: over a minute old, and not locked by the handle that made them.
void removeAbandonedScratch(const QString &base)
{
    // The minute of grace covers the moment between the creation of a folder and its locking, when
    // a live folder would look abandoned.
    const time_t oldest = std::time(nullptr) - 60;
    const QDir folder(base);
    for (const QString &name : folder.entryList({QStringLiteral("exiftool-??????")}, QDir::Dirs | QDir::Hidden)) {
        const int fd = openFolder(folder.filePath(name));
        if (fd < 0)
            continue;
        struct stat info {};
        // The tests go by the opened folder, not its name. A live handle holds a shared lock, so
        // the exclusive try fails at once instead of waiting; the lock comes last so that only old
        // folders of this user are locked at all.
        const bool abandoned = ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && info.st_mtime < oldest
                               && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (abandoned)
            QDir(folder.filePath(name)).removeRecursively();
        ::close(fd);
    }
}

} // namespace

// State of one handle. Options and pending values belong to it alone and are sent along with its
// requests, since the interpreters are shared with other handles.
struct ExifTool {
    // Shared with every other handle alive: one interpreter serves their reads in turn, another,
    // taken on the handle's first copy, their copies and writes.
    std::shared_ptr<ExifToolProcess> reader = ExifToolProcess::shared(Role::Read);
    // Stays empty until the first write request, so a handle that only reads does not take the
    // second interpreter.
    std::shared_ptr<ExifToolProcess> writer;
    int timeout = 60000; // milliseconds per request
    QStringList options; // as exiftool arguments
    QList<NewValue> newValues;
    QList<NewValue> savedValues;
    std::unique_ptr<ExifData> info;
    QHash<QByteArray, Groups> groups;
    std::unique_ptr<QTemporaryDir> scratch; // per-user run-time folder of this handle
    int scratchLock = -1; // held on `scratch` while the handle lives
    int scratchCount = 0;

    // Closing the descriptor gives up the lock. The members are destroyed after this body, and
    // QTemporaryDir then removes the scratch folder with whatever is left in it.
    ~ExifTool()
    {
        if (scratchLock >= 0)
            ::close(scratchLock);
    }

    // Puts the handle's options before the request's own arguments. Requests that only read also
    // come through here when they must see files as the writer does.
    Reply write(const QStringList &arguments)
    {
        if (!writer)
            writer = ExifToolProcess::shared(Role::Write);
        return writer->run(options + arguments, timeout);
    }

    // A new file name in the handle's private scratch folder, empty when it cannot be made.
    QString scratchFile(const QString &suffix)
    {
        // The folder is made on first use, and abandoned ones are cleared just before. After a
        // failure the pointer is empty again, so the next call makes a new attempt.
        if (!scratch) {
            const QString base = runtimefolder::privateRuntimeFolder();
            removeAbandonedScratch(base);
            scratch = std::make_unique<QTemporaryDir>(base + QStringLiteral("/exiftool-XXXXXX"));
            // A "%" in the folder's own path would be expanded as well, which would defeat the
            // links made by copySource.
            if (!scratch->isValid() || scratch->path().contains(QLatin1Char('%'))) {
                scratch.reset();
                return {};
            }
            // The lock is tied to this descriptor, which therefore stays open as long as the
            // handle. Being shared, it blocks the exclusive lock that removeAbandonedScratch tries
            // for.
            scratchLock = openFolder(scratch->path());
            ::flock(scratchLock, LOCK_SH);
        }
        // The counter only grows, so names are not reused within a handle: "f1.exv", then
        // "f2.jpg".
        QString name = QStringLiteral("f%1").arg(++scratchCount);
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
        return scratch->filePath(name);
    }

    // The -tagsFromFile argument of a copy source. exiftool expands "%d", "%f", "%e" and the
    // like in it and has no escape for "%", so such a path goes through a link of ours.
    QString copySource(const QString &source)
    {
        if (!source.contains(QLatin1Char('%')))
            return source;
        // The link keeps the extension of the source unless that holds a "%" too. "/a/50%.jpg" is
        // reached through a link such as "f1.jpg" in the scratch folder, which stays until the
        // handle goes.
        const QString suffix = QFileInfo(source).suffix();
        const QString link = scratchFile(suffix.contains(QLatin1Char('%')) ? QString() : suffix);
        if (link.isEmpty() || !QFile::link(source, link)) {
            qCWarning(lcExiftoolIf) << "Unable to pass copy source" << source;
            return {};
        }
        return link;
    }

    // Turns the pending values into arguments in the order they were set. A copy becomes
    // -tagsFromFile, its source and one argument for each expression, so "-Make" comes out as the
    // exclusion "--Make".
    QStringList copyArguments()
    {
        QStringList arguments;
        for (const NewValue &newValue : std::as_const(newValues)) {
            if (newValue.source.isEmpty()) {
                arguments << QLatin1Char('-') + newValue.tag + QLatin1Char('=') + newValue.value;
                continue;
            }
            const QString source = copySource(newValue.source);
            if (source.isEmpty())
                continue;
            arguments << QStringLiteral("-tagsFromFile") << source;
            for (const QString &expression : newValue.expressions)
                arguments << QLatin1Char('-') + expression;
        }
        return arguments;
    }
};

ExifTool *exiftool_Create()
{
    return new ExifTool;
}

void exiftool_StartEarly()
{
    ExifToolProcess::startEarly();
}

void exiftool_Destroy(ExifTool *et)
{
    delete et;
}

void exiftool_SetTimeout(ExifTool *et, int milliseconds)
{
    // Zero and negative values become 1 millisecond rather than standing for no limit.
    if (et)
        et->timeout = qMax(1, milliseconds);
}

int64_t exiftool_ProcessId(ExifTool *et)
{
    return et ? et->reader->processId() : 0;
}

void exiftool_Options(ExifTool *et, ExifData *options)
{
    if (!et || !options || options->type != ExifDataList)
        return;
    // Steps through pairs; a name left over at the end without a value is ignored. Options add up
    // over several calls until ClearOptions.
    for (std::size_t i = 0; i + 1 < options->items.size(); i += 2) {
        const QString name = itemText(options->items[i]);
        const QString value = itemText(options->items[i + 1]);
        if (!exiftoolif::isPlainName(name)) {
            qCWarning(lcExiftoolIf) << "Ignoring option with an unusable name" << name;
            continue;
        }
        // The file name character set has a command-line option of its own; other names go through
        // -api, so "Binary" with the number 1 becomes "-api" and "Binary=1".
        if (name.compare(QLatin1String("CharsetFileName"), Qt::CaseInsensitive) == 0)
            et->options << QStringLiteral("-charset") << QStringLiteral("filename=") + value;
        else
            et->options << QStringLiteral("-api") << name + QLatin1Char('=') + value;
    }
}

void exiftool_ClearOptions(ExifTool *et)
{
    if (et)
        et->options.clear();
}

int exiftool_ExtractInfo(ExifTool *et, const char *path, ExifData * /*tags*/)
{
    if (!et)
        return 0;
    // Results of the previous file go first, so after any failure below the handle does not answer
    // with old entries.
    et->info.reset();
    et->groups.clear();
    const QString file = exiftoolif::fileArgument(QString::fromUtf8(path ? path : ""));
    if (file.isEmpty())
        return 0;
    // -b keeps binary values whole (base64 in the JSON); Binary=0 leaves the large blocks that
    // sit apart in the file (previews, thumbnails, raw data) unread unless requested by name: they
    // are listed as "Binary data N bytes". The handle's options come after, so they may differ.
    const QStringList format = {QStringLiteral("-j"), QStringLiteral("-a"), QStringLiteral("-b"),
                                QStringLiteral("-api"), QStringLiteral("Binary=0"),
                                QStringLiteral("-G0:1:4")};
    // The file comes last and is absolute, so it cannot be taken for the value of an option.
    const Reply reply = et->reader->run(format + et->options + QStringList{file}, et->timeout);
    if (!reply.ok || reply.output.trimmed().isEmpty()) {
        if (!reply.errors.isEmpty())
            qCInfo(lcExiftoolIf).noquote() << reply.errors.trimmed();
        return 0;
    }
    std::unique_ptr<ExifData> document(parseExifJson(reply.output));
    // One file was asked for, so the answer must be a list holding exactly one hash.
    if (!document || document->type != ExifDataList || document->items.size() != 1
        || document->items[0]->type != ExifDataHash) {
        qCWarning(lcExiftoolIf) << "Unreadable exiftool answer for" << file;
        return 0;
    }
    ExifData *entries = document->items[0];
    auto hash = std::unique_ptr<ExifData>(ExifData::makeHash());
    bool failed = false;
    for (auto &[jsonKey, value] : entries->entries) {
        Groups groups;
        int copy = 0;
        if (!splitJsonKey(jsonKey, groups, copy))
            continue; // SourceFile
        QByteArray key = groups.tagName;
        // The second instance of Make, with copy number 1, gets the key "Make (1)"; the first
        // keeps the bare name. The group table uses the same keys, so GetGroup and GetTagName
        // accept what GetTagList returns.
        if (copy > 0)
            key += " (" + QByteArray::number(copy) + ")";
        // An error entry makes the result 0, yet the entries are still stored and GetInfo can
        // return them, the error text included.
        if (copy == 0 && groups.family0 == "ExifTool" && groups.tagName == "Error")
            failed = true;
        et->groups.insert(key, groups);
        // Cloned because the parsed document owns the value and is freed at the end of this
        // function.
        hash->insert(key, value->clone());
    }
    et->info = std::move(hash);
    return failed ? 0 : 1;
}

ExifData *exiftool_GetInfo(ExifTool *et, ExifData * /*tags*/)
{
    // Before a successful read the caller gets an empty hash, not null, and has to release it like
    // a filled one.
    if (!et || !et->info)
        return ExifData::makeHash();
    return et->info->clone();
}

// Lists the keys of the hash it is given, not those stored in the handle. A null or a non-hash
// gives an empty list.
ExifData *exiftool_GetTagList(ExifTool *, ExifData *info)
{
    ExifData *list = ExifData::makeList();
    if (info && info->type == ExifDataHash) {
        for (const auto &entry : info->entries)
            list->append(ExifData::makeString(entry.first));
    }
    return list;
}

ExifData *exiftool_GetTagName(ExifTool *et, const char *key)
{
    const QByteArray text(key ? key : "");
    if (et) {
        const auto found = et->groups.constFind(text);
        if (found != et->groups.constEnd())
            return ExifData::makeString(found->tagName);
    }
    // Without a stored entry the name is derived from the key itself: "Make (1)" gives "Make".
    const qsizetype space = text.indexOf(" (");
    return ExifData::makeString(space < 0 ? text : text.left(space));
}

ExifData *exiftool_GetGroup(ExifTool *et, const char *key, const char *family)
{
    if (!et || !key || !family)
        return ExifData::none();
    const auto found = et->groups.constFind(QByteArray(key));
    if (found == et->groups.constEnd())
        return ExifData::none();
    const QByteArray which(family);
    // Families are compared as text, and only "0" and "1" are kept; other families and unknown
    // keys give a no-value item.
    if (which == "0")
        return ExifData::makeString(found->family0);
    if (which == "1")
        return ExifData::makeString(found->family1);
    return ExifData::none();
}

void exiftool_SaveNewValues(ExifTool *et)
{
    // There is one saved state, and saving again replaces it. Restoring leaves it in place, so it
    // can be restored repeatedly; without an earlier save, restoring empties the queue.
    if (et)
        et->savedValues = et->newValues;
}

void exiftool_RestoreNewValues(ExifTool *et)
{
    if (et)
        et->newValues = et->savedValues;
}

// Queues a copy and returns a hash with "Error" or "Warning" entries, empty when there is nothing
// to report. The handle's queue changes only if the source could be read.
ExifData *exiftool_SetNewValuesFromFile(ExifTool *et, const char *path, ExifData *tags)
{
    ExifData *result = ExifData::makeHash();
    if (!et)
        return result;
    const QString source = exiftoolif::fileArgument(QString::fromUtf8(path ? path : ""));
    NewValue copy;
    copy.source = source;
    if (tags && tags->type == ExifDataList) {
        for (const ExifData *item : tags->items) {
            QString expression = itemText(item);
            // One argument each ("-TAG" or "--TAG"); refuse anything that is not a tag expression.
            static const QRegularExpression valid(
                QStringLiteral("^-?[A-Za-z0-9_:#*?-]+(\\s*[<>]\\s*[A-Za-z0-9_:#*?-]+)?$"));
            // "Make", "-Make" and "XMP:Make<EXIF:Make" pass; "Make=x" and "Make<$Model" do not,
            // since "=" and "$" are not allowed. The hash has one "Warning" key, so a later
            // warning replaces an earlier one.
            if (!valid.match(expression).hasMatch()) {
                result->insert("Warning", ExifData::makeString(
                                              "Ignored tag expression: " + expression.toUtf8()));
                continue;
            }
            copy.expressions << expression;
        }
    }
    if (source.isEmpty()) {
        result->insert("Error", ExifData::makeString("No source file"));
        return result;
    }
    // The source is read now, as the copy will read it, to report what stands in its way.
    const Reply reply = et->write({QStringLiteral("-j"), QStringLiteral("-G0"),
                                 QStringLiteral("-Error"), QStringLiteral("-Warning"), source});
    std::unique_ptr<ExifData> document(reply.ok ? parseExifJson(reply.output) : nullptr);
    // A readable source without problems still gives an entry holding SourceFile, so a null here
    // means that there was no usable answer at all.
    const ExifData *entries =
        document && document->type == ExifDataList && document->items.size() == 1
            ? document->items[0]
            : nullptr;
    QString error = entries ? itemText(entries->value("ExifTool:Error")) : QString();
    const QString warning = entries ? itemText(entries->value("ExifTool:Warning")) : QString();
    if (!entries && error.isEmpty()) {
        // Without JSON the reason is taken from the first "Error: " line of the messages, with a
        // general text as fallback.
        static const QRegularExpression errorLine(QStringLiteral("^Error: (.*)$"),
                                                  QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = errorLine.match(reply.errors);
        error = match.hasMatch() ? match.captured(1).trimmed()
                                 : QStringLiteral("Error reading source file");
    }
    if (!error.isEmpty())
        result->insert("Error", ExifData::makeString(error.toUtf8()));
    if (!warning.isEmpty())
        result->insert("Warning", ExifData::makeString(warning.toUtf8()));
    // A warning does not stop the copy from being queued; an error does.
    if (error.isEmpty())
        et->newValues.append(copy);
    return result;
}

int exiftool_SetNewValue(ExifTool *et, const char *tag, ExifData *value, ExifData * /*options*/)
{
    if (!et || !tag)
        return 0;
    const QString name = QString::fromUtf8(tag);
    // Wildcards could hit several tags, and a leading "-" would turn the later argument into
    // "--TAG", so both are refused even though isPlainName lets them pass.
    if (!exiftoolif::isPlainName(name) || name.contains(QLatin1Char('*'))
        || name.contains(QLatin1Char('?')) || name.startsWith(QLatin1Char('-'))) {
        qCWarning(lcExiftoolIf) << "Ignoring new value for an unusable tag name" << name;
        return 0;
    }
    NewValue assignment;
    assignment.tag = name;
    // A missing item, or one that is neither number nor string, gives an empty value, and "-TAG="
    // makes exiftool delete the tag.
    assignment.value = itemText(value);
    et->newValues.append(assignment);
    // 1 means queued: exiftool first sees the name and the value with the next request that uses
    // the queue.
    return 1;
}

ExifData *exiftool_GetNewValue(ExifTool *et, const char *tag)
{
    if (!et || !tag)
        return ExifData::none();
    const QString request = QString::fromUtf8(tag);
    if (!exiftoolif::isPlainName(request) || request.startsWith(QLatin1Char('-')))
        return ExifData::none();
    const auto [group, name] = splitTag(request);
    bool copies = false;
    // Runs from the newest value to the oldest, so the last of several assignments to a tag is the
    // one returned.
    for (auto it = et->newValues.crbegin(); it != et->newValues.crend(); ++it) {
        if (!it->source.isEmpty()) {
            copies = true;
            continue;
        }
        const auto [valueGroup, valueName] = splitTag(it->tag);
        // A group counts only if both sides name one: "Make" matches "EXIF:Make", but "IFD0:Make"
        // does not.
        if (valueName == name && (valueGroup.isEmpty() || group.isEmpty() || valueGroup == group))
            return ExifData::makeString(it->value.toUtf8());
    }
    if (!copies)
        return ExifData::none();
    // What the pending copies would set: write them into a scratch metadata file and read it.
    const QString probe = et->scratchFile(QStringLiteral("exv"));
    if (probe.isEmpty())
        return ExifData::none();
    QStringList arguments = et->copyArguments();
    arguments << QStringLiteral("-o") << probe; // a metadata file made from nothing
    const Reply written = et->write(arguments);
    ExifData *result = ExifData::none();
    // The file may be absent after an accepted request, so its existence is checked before it is
    // read back.
    if (written.ok && QFileInfo::exists(probe)) {
        const Reply reply = et->write({QStringLiteral("-j"), QStringLiteral("-b"),
                                     QLatin1Char('-') + request, probe});
        std::unique_ptr<ExifData> document(reply.ok ? parseExifJson(reply.output) : nullptr);
        if (document && document->type == ExifDataList && document->items.size() == 1) {
            for (const auto &entry : document->items[0]->entries) {
                // No -G is given, so the keys are bare tag names. The first entry other than
                // SourceFile is the answer, and the placeholder made above is freed before it is
                // replaced.
                if (entry.first != "SourceFile") {
                    delete result;
                    result = entry.second->clone();
                    result->owner = nullptr;
                    break;
                }
            }
        }
    }
    QFile::remove(probe);
    return result;
}

int exiftool_WriteInfo(ExifTool *et, const char *path)
{
    if (!et)
        return 0;
    const QString target = exiftoolif::fileArgument(QString::fromUtf8(path ? path : ""));
    if (target.isEmpty())
        return 0;
    QStringList arguments = et->copyArguments();
    // With an empty queue a regular file counts as unchanged and anything else as failed, without
    // a request.
    if (arguments.isEmpty()) // nothing to write: exiftool would only list the file
        return QFileInfo(target).isFile() ? 2 : 0;
    // This option keeps exiftool from leaving a backup copy beside the file. The queue is not
    // cleared afterwards, so the same values can be written into further files.
    arguments << QStringLiteral("-overwrite_original") << target;
    const Reply reply = et->write(arguments);
    if (!reply.ok) {
        qCWarning(lcExiftoolIf).noquote() << "Writing" << target << "failed:" << reply.errors.trimmed();
        return 0;
    }
    const QString output = QString::fromUtf8(reply.output);
    // The outcome is read from exiftool's summary line; an accepted request with neither summary
    // is a failure.
    if (output.contains(QLatin1String("1 image files updated")))
        return 1;
    if (output.contains(QLatin1String("1 image files unchanged")))
        return 2;
    qCWarning(lcExiftoolIf).noquote() << "Writing" << target << "failed:" << reply.errors.trimmed();
    return 0;
}

ExifData *exifdata_CreateList(ExifTool *)
{
    return ExifData::makeList();
}

ExifData *exifdata_CreateString(ExifTool *, const char *text)
{
    return ExifData::makeString(QByteArray(text ? text : ""));
}

ExifData *exifdata_CreateNumber(ExifTool *, double number)
{
    return ExifData::makeNumber(number);
}

void exifdata_Append(ExifTool *, ExifData *list, ExifData *item)
{
    // An item that already has an owner is refused, as two containers would both free it. After a
    // refusal the item stays with whoever owned it before.
    if (!list || !item || list->type != ExifDataList || item->owner || item == exifDataNoValue())
        return;
    list->append(item);
}

void exifdata_Destroy(ExifTool *, ExifData *item)
{
    // Elements of a container and the shared no-value item are left alone, so releasing what Item
    // or Value returned has no effect.
    if (!item || item->owner || item == exifDataNoValue())
        return;
    delete item;
}

int exifdata_Type(ExifData *item)
{
    return item ? item->type : ExifDataNone;
}

double exifdata_Number(ExifTool *, ExifData *item)
{
    // No conversion takes place: a string item such as "12" gives 0.
    return item && item->type == ExifDataNumber ? item->number : 0.0;
}

const char *exifdata_String(ExifTool *, ExifData *item)
{
    if (!item || (item->type != ExifDataString && item->type != ExifDataBinary))
        return nullptr;
    // The pointer lives only as long as the item. Binary content can hold zero bytes, so its
    // length has to come from exifdata_Buffer.
    return item->bytes.constData();
}

const void *exifdata_Buffer(ExifTool *, ExifData *item, int64_t *length)
{
    // Strings are accepted too, with their length in UTF-8 bytes. The length is set to 0 on
    // refusal, and the caller may pass null for it.
    if (!item || (item->type != ExifDataBinary && item->type != ExifDataString)) {
        if (length)
            *length = 0;
        return nullptr;
    }
    if (length)
        *length = item->bytes.size();
    return item->bytes.constData();
}

int exifdata_Length(ExifTool *, ExifData *list)
{
    if (!list)
        return 0;
    if (list->type == ExifDataList)
        return int(list->items.size());
    // For a hash this counts keys, although exifdata_Item takes lists only.
    if (list->type == ExifDataHash)
        return int(list->entries.size());
    return 0;
}

ExifData *exifdata_Item(ExifTool *, ExifData *list, int index)
{
    // A bad index or a wrong type gives the shared no-value item instead of null, so lookups can
    // be chained without checks between them.
    if (!list || list->type != ExifDataList || index < 0 || std::size_t(index) >= list->items.size())
        return exifDataNoValue();
    return list->items[std::size_t(index)];
}

ExifData *exifdata_Value(ExifTool *, ExifData *hash, const char *key)
{
    if (!hash || hash->type != ExifDataHash || !key)
        return exifDataNoValue();
    return hash->value(QByteArray(key));
}

void exifdata_RewindKeys(ExifTool *, ExifData *hash)
{
    // The cursor is part of the hash, so two walks over the same hash at once would disturb each
    // other.
    if (hash)
        hash->keyCursor = 0;
}

const char *exifdata_NextKey(ExifTool *, ExifData *hash)
{
    if (!hash || hash->type != ExifDataHash || hash->keyCursor >= hash->entries.size())
        return nullptr;
    // Returns the key and steps on, null marking the end. The text belongs to the hash and must
    // not be used after the hash is released.
    return hash->entries[hash->keyCursor++].first.constData();
}
