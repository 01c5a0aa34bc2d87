// The usage text and the options convert and apply share.

#include "BatchOptions.h"

#include "EncoderCatalog.h"
#include "ExportType.h"
#include "ImageRep.h"
#include "OutsideText.h"
#include "ToolCatalog.h"
#include "ToolDescription.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace batch {

namespace {

// Where %1 stands the list of tools and their keys, and %2 the list of
// formats.
const char kUsage[] =
    QT_TRANSLATE_NOOP("BatchCommand",
                      "Usage: vivenza-batch COMMAND [ARGUMENTS]\n"
                      "\n"
                      "Commands:\n"
                      "  info FILE...                 describe each image: pixel size, size in points,\n"
                      "                               samples, colour space, compression and factor\n"
                      "                               ('-': standard input)\n"
                      "  convert IN... -o OUT [--format FORMAT] [--quality N] [--strip]\n"
                      "          [--jobs N] [--quiet] [--files-from LIST] [--shard K/N]\n"
                      "          [--skip-existing]\n"
                      "%2"
                      "                               Without it OUT's extension decides (.eps, .jpg,\n"
                      "                               .png, .tiff); TIFF keeps the input's\n"
                      "                               compression. With several inputs OUT is a\n"
                      "                               folder. tiff, tiff-lzw and png keep 16-bit\n"
                      "                               samples and alpha; the others are written with\n"
                      "                               8 bits, transparency flattened onto white. TIFF\n"
                      "                               and JPEG keep the colour profile, EXIF, XMP and\n"
                      "                               IPTC, PNG all but IPTC; --strip leaves them\n"
                      "                               out. --quality N (1 ... 100)\n"
                      "                               is the JPEG quality of jpeg, eps-jpeg and\n"
                      "                               tiff-jpeg output (75 without it). IN may be '-',\n"
                      "                               standard input; '-o -' writes the one output\n"
                      "                               to standard output (TIFF without --format)\n"
                      "  apply --tool NAME [--set KEY=VALUE]... IN... -o OUT [--format ...]\n"
                      "                               run a tool over each whole image and write it\n"
                      "                               as convert does; keys name the tool's fields:\n"
                      "%1"
                      "  apply --action FILE IN... -o OUT [--format ...]\n"
                      "                               run the tool an action record names with the\n"
                      "                               record's values (a preset; see 'record'); a\n"
                      "                               list of records runs each in turn\n"
                      "  record --tool NAME [--set KEY=VALUE]...\n"
                      "                               print the action record the tool's pane would\n"
                      "                               export for those values\n"
                      "  help                         show this text\n"
                      "  --version                    print the version\n"
                      "\n"
                      "Options of convert and apply:\n"
                      "  --jobs N                     process N files at once (the number of cores\n"
                      "                               without it); outputs and messages are those\n"
                      "                               of --jobs 1, in input order\n"
                      "  --quiet                      no progress line (shown only on a terminal)\n"
                      "  --files-from LIST            the inputs also from LIST, one path a line\n"
                      "                               ('-': standard input); OUT is then a folder\n"
                      "  --shard K/N                  only the inputs i with i mod N = K (0 <= K < N),\n"
                      "                               counting from 0 in the order given; OUT is then\n"
                      "                               a folder\n"
                      "  --skip-existing              leave an output that is there and reads whole\n"
                      "                               (so that a stopped run can be resumed)\n"
                      "OUT ending in '/' is always a folder, made when missing.\n"
                      "\n"
                      "Options for every command:\n"
                      "  --memory MB                  refuse an image whose pixel buffers need more\n"
                      "                               than MB megabytes (MaxImageMemoryMB; by default\n"
                      "                               a quarter of physical memory); convert and apply\n"
                      "                               also start a file only while the estimates of\n"
                      "                               the files running fit in MB (half of physical\n"
                      "                               memory without it)\n"
                      "\n"
                      "Exit status: 0 when every file was handled, 1 when one failed, 2 on a usage error.\n");

// Every format, as the encoder catalogue has them, in lines of the usage
// text's right column (from column 32, at most 80 wide).
QString formatLines()
{
    // The translated heading is split into words and wrapped together with the format names, so a
    // translation of another length still fits the column.
    QStringList words = BatchCommand::tr("write each input in FORMAT:").split(QLatin1Char(' '));
    const QStringList formats = encoderNames(true);
    for (qsizetype i = 0; i < formats.size(); ++i)
        words << formats[i] + QLatin1Char(i + 1 < formats.size() ? ',' : '.');
    // 31 spaces put the text at column 32 and leave 49 characters a line up to column 80.
    const QString indent(31, QLatin1Char(' '));
    QString lines, line;
    for (const QString &word : words) {
        // The 1 is the space that would join the word to the line. A word is put on an empty line
        // whatever its length, so a very long one runs over instead of leaving a blank line before
        // it.
        if (!line.isEmpty() && indent.size() + line.size() + 1 + word.size() > 80) {
            lines += indent + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The loop writes a line out only when the next word does not fit, so the last one is still
    // pending here.
    return lines + indent + line + QLatin1Char('\n');
}

// The errno of the first write to standard output that failed; 0 while none
// has.
int g_standardOutputError = 0;

// "a, b or c".
QString listed(const QStringList &items)
{
    // Needs at least two items to read well: a, b, c gives "a, b or c", while a single item would
    // leave nothing before the "or". last() requires a list that is not empty.
    return BatchCommand::tr("%1 or %2").arg(items.mid(0, items.size() - 1).join(QStringLiteral(", ")), items.last());
}

} // namespace

// The usage text with every tool and its keys, as the catalog has them.
QString usageText()
{
    QString tools;
    for (const ToolDescription *tool : toolCatalog())
        tools += QStringLiteral("                                 %1: %2\n")
                     .arg(tool->name, tool->keys().join(QStringLiteral(", ")));
    // Both texts go into one arg() call, which replaces the two markers in a single pass; with
    // chained calls a "%2" inside the tools' text would be replaced as well. The numbers, not the
    // order in the text, decide which goes where.
    return BatchCommand::tr(kUsage).arg(tools, formatLines());
}

// The text is escaped before the newline is added, so the newline that ends the line is not itself
// subject to the escaping.
void printLine(FILE *stream, const QString &text)
{
    writeBytes(stream, (withControlsEscaped(text) + QLatin1Char('\n')).toLocal8Bit());
}

// A failed write is not reported to the caller. For standard output its error is remembered and
// finishStandardOutput turns it into the exit status; for other streams it is dropped.
void writeBytes(FILE *stream, QByteArrayView bytes)
{
    // Cleared so that an error left by an earlier call is not taken for this write's. If the write
    // falls short without setting errno, EIO stands in, because 0 means that nothing failed.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, size_t(bytes.size()), stream) != size_t(bytes.size()) && stream == stdout
        && g_standardOutputError == 0)
        g_standardOutputError = errno != 0 ? errno : EIO;
}

// Closes standard output and returns the status the program should end with. It has to be the last
// use of stdout, since nothing may be written to the stream once it is closed.
int finishStandardOutput(int status)
{
    errno = 0;
    // Output is buffered, so fwrite may have succeeded for bytes that fail only now, on a full
    // disk for example. An error recorded earlier is kept, as it is the first cause.
    if (std::fflush(stdout) != 0 && g_standardOutputError == 0)
        g_standardOutputError = errno != 0 ? errno : EIO;
    // The stream's error flag also shows failures of writes that did not go through writeBytes. It
    // carries no errno, hence the general EIO.
    if (std::ferror(stdout) && g_standardOutputError == 0)
        g_standardOutputError = EIO;
    errno = 0;
    // Closing can fail too, as some file systems report a write error only then. The flag above
    // has to be read before this, while the stream still exists.
    if (std::fclose(stdout) != 0 && g_standardOutputError == 0)
        g_standardOutputError = errno != 0 ? errno : EIO;
    if (g_standardOutputError == 0)
        return status;
    printLine(stderr,
              BatchCommand::tr("vivenza-batch: cannot write to standard output: %1")
                  .arg(QString::fromLocal8Bit(std::strerror(g_standardOutputError))));
    // A status that already tells of a failure or a usage error is kept; only a success is turned
    // into a failure.
    return status != 0 ? status : kExitFailed;
}

// Returns the exit status so that a caller can print the message and leave in one statement,
// "return usageError(...)".
int usageError(const QString &message)
{
    printLine(stderr, QStringLiteral("vivenza-batch: ") + message);
    printLine(stderr, BatchCommand::tr("Try 'vivenza-batch --help'."));
    return kExitUsage;
}

// Without --format, the output's name picks the format as the window's
// Save does (exportTypeForFileName): EPS is Level 2 with JPEG data when the
// input was JPEG-compressed, Level 1 otherwise; TIFF keeps the input's own
// compression and factor (no type: writeTIFFDataForBitmap). False for a
// name no format is written under.
bool exportTypeForExtension(const QString &path, int inputCompression, std::optional<ExportType> *type)
{
    const std::optional<ExportType> format = exportTypeForFileName(path);
    if (!format)
        return false;
    // A null type asks only whether the name has a format. For TIFF the caller's value is left
    // untouched, so an empty one stays empty and means that the input's compression is kept.
    if (type && format != ExportType::TIFF)
        *type = exportTypeKeepingCompression(*format, inputCompression, 0.0f);
    return true;
}

// Takes one argument of the shared options at arguments[i] (advancing i
// past its value). Returns 0 when taken, 2 after a usage error, -1 when the
// argument is not one of them.
int takeOutputOption(const QStringList &arguments, int &i, const QString &command, OutputOptions &options)
{
    // Refers to the list's element, not to the position, so it still names the option in the
    // messages below after i has moved on to the value.
    const QString &argument = arguments[i];
    if (argument == QLatin1String("-o") || argument == QLatin1String("--output")) {
        // The value is taken whatever it looks like, so "-o -" names standard output here rather
        // than being read as an input. i is left on the value, and the caller's loop has to step
        // past it.
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("%1 needs a path").arg(argument));
        options.output = arguments[i];
        options.haveOutput = true;
        return 0;
    }
    if (argument == QLatin1String("--format")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--format needs a value"));
        const QString &format = arguments[i];
        // The name is looked up in the same catalogue that supplies the names for the message
        // below, so a new encoder needs no change here.
        if (const Encoder *encoder = encoderNamed(format)) {
            options.exportType = encoder->type;
            return 0;
        }
        return usageError(BatchCommand::tr("unknown format '%1' (use %2)").arg(format, listed(encoderNames())));
    }
    if (argument == QLatin1String("--strip")) {
        options.strip = true;
        return 0;
    }
    if (argument == QLatin1String("--quiet")) {
        options.quiet = true;
        return 0;
    }
    if (argument == QLatin1String("--skip-existing")) {
        options.skipExisting = true;
        return 0;
    }
    if (argument == QLatin1String("--jobs")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--jobs needs a number"));
        bool ok = false;
        // toInt sets ok to false for text that is not a whole number and for one too large for
        // int, so 2.5 and 99999999999 are both refused.
        const int jobs = arguments[i].toInt(&ok);
        if (!ok || jobs < 1)
            return usageError(BatchCommand::tr("--jobs %1: use a whole number from 1 up").arg(arguments[i]));
        options.jobs = jobs;
        return 0;
    }
    if (argument == QLatin1String("--files-from")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--files-from needs a list file ('-' for standard input)"));
        // Only the name is kept here; checkOutputOptions reads the lists once all arguments are
        // known. The option may be repeated, and each list is added.
        options.lists << arguments[i];
        return 0;
    }
    if (argument == QLatin1String("--shard")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--shard needs K/N"));
        // parseShard writes to its target only on success, so a refused value leaves the shard as
        // it was.
        if (!parseShard(arguments[i], &options.shard))
            return usageError(
                BatchCommand::tr("--shard %1: use K/N with whole numbers, N at least 1 and K from 0 to N - 1")
                    .arg(arguments[i]));
        // Kept apart from the shard itself because 0/1 equals the default shard, yet giving it
        // still makes OUT a folder.
        options.sharded = true;
        return 0;
    }
    if (argument == QLatin1String("--quality")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--quality needs a value"));
        bool ok = false;
        const int quality = arguments[i].toInt(&ok);
        if (!ok || quality < 1 || quality > 100)
            return usageError(BatchCommand::tr("--quality %1: use a whole number from 1 to 100").arg(arguments[i]));
        options.quality = quality;
        return 0;
    }
    // A lone '-' is an input, standard input. A file whose name starts with '-' has to be given
    // with a path, such as ./-scan.tiff.
    if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-"))
        return usageError(BatchCommand::tr("unknown option '%1' for %2").arg(argument, command));
    options.inputs << argument;
    return 0;
}

// Reads the --files-from lists, checks the inputs and the output, decides
// whether OUT is a folder and keeps this shard's inputs.
int checkOutputOptions(const QString &command, OutputOptions &options)
{
    // The first list would read standard input to its end and leave nothing for the second, so
    // this is refused before any list is opened.
    if (options.lists.count(kStandardStream) > 1)
        return usageError(BatchCommand::tr("standard input can be read as one list only"));
    for (const QString &list : options.lists) {
        QString error;
        QStringList paths;
        if (!readFileList(list, &paths, &error)) {
            printLine(stderr, BatchCommand::tr("vivenza-batch: %1: cannot read the list: %2").arg(list, error));
            return kExitUsage;
        }
        // Listed paths follow those of the command line, list by list. This order decides which
        // shard takes which input, so all shards of a run need the same arguments and lists.
        options.inputs << paths;
    }
    // Tested after the lists are read, so inputs may come from a list alone, and lists without a
    // single path end here.
    if (options.inputs.isEmpty())
        return usageError(BatchCommand::tr("%1 needs at least one input file").arg(command));
    if (!options.haveOutput || options.output.isEmpty())
        return usageError(BatchCommand::tr("%1 needs an output: -o OUT").arg(command));
    // Counts '-' lines that came from a list as well as those on the command line.
    const qsizetype fromStandardInput = options.inputs.count(kStandardStream);
    // One '-' among the inputs also clashes with a list read from standard input, which has used
    // the stream up by now.
    if (fromStandardInput > 1 || (fromStandardInput == 1 && options.lists.contains(kStandardStream)))
        return usageError(BatchCommand::tr("standard input ('-') can be read once only"));
    if (options.output == kStandardStream) {
        // A list or a shard is refused even if it holds just one input, because either one makes
        // OUT a folder, which standard output cannot be.
        if (options.inputs.size() != 1 || !options.lists.isEmpty() || options.sharded)
            return usageError(BatchCommand::tr("-o - writes one image: give exactly one input"));
        // Returns before the test of the file name, since '-' has no extension to tell a format
        // from.
        options.intoFolder = false;
        return 0;
    }
    // Whether OUT is a folder does not depend on this shard's share of the
    // inputs nor on how long a list is.
    options.intoFolder = options.inputs.size() > 1 || !options.lists.isEmpty() || options.sharded
        || options.output.endsWith(QLatin1Char('/')) || QFileInfo(options.output).isDir();
    // Only a single output file without --format depends on its name here. The compression 0 does
    // not matter, as the null type asks just whether the name is known.
    if (!options.exportType && !options.intoFolder && !exportTypeForExtension(options.output, 0, nullptr))
        return usageError(
            BatchCommand::tr("cannot tell the format from the name '%1' (use %2)")
                .arg(options.output, listed(encoderExtensions(QStringLiteral(".")) << QStringLiteral("--format"))));
    // Comes last, so that the checks above see all inputs and not one shard's. Of five inputs,
    // shard 1/2 keeps 1 and 3; shard 3/4 of two inputs keeps none, and that is not an error.
    if (options.sharded)
        options.inputs = shardOf(options.inputs, options.shard);
    return 0;
}

// Takes --memory MB, wherever it stands, out of the arguments and sets the
// memory budget. Returns 0, or 2 after a usage error.
int takeMemoryOption(QStringList &arguments, qint64 *given)
{
    // i moves on only past other arguments: removing the option and its value brings the next
    // argument to i. Each match is taken out, even one standing where another option expects its
    // value; with several, the last sets the budget.
    for (int i = 0; i < arguments.size();) {
        if (arguments[i] != QLatin1String("--memory")) {
            ++i;
            continue;
        }
        if (i + 1 >= arguments.size())
            return usageError(BatchCommand::tr("--memory needs a number of megabytes"));
        bool ok = false;
        const qint64 megabytes = arguments[i + 1].toLongLong(&ok);
        // Zero and negative numbers are refused along with text that is no number, so a budget
        // that was given is at least 1.
        if (!ok || megabytes < 1)
            return usageError(
                BatchCommand::tr("--memory %1: the value is not a whole number of megabytes").arg(arguments[i + 1]));
        // Takes effect at once, before a command has read an image. Without the option neither the
        // budget nor the caller's value is touched, so the 0 set by runBatchCommand stands for
        // "not given".
        setMaximumImageMemoryMB(megabytes);
        *given = megabytes;
        arguments.remove(i, 2);
    }
    return 0;
}

} // namespace batch
