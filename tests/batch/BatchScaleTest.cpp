// Batches over many files: several at once, shards of a list, resumed runs,
// standard input and output, and the recipes that spread a batch over
// machines.

#include "BatchInputs.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int status = -1;
    QByteArray out;
    QString err;
};

ProgramRun runProgram(const QString &program, const QStringList &arguments, const QString &inputFile = {},
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(240000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

ProgramRun runBatch(const QStringList &arguments, const QString &inputFile = {})
{
    return runProgram(batchExecutable(), arguments, inputFile);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

// Every file of a folder by name, with its bytes.
QMap<QString, QByteArray> folderContents(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, contents(QDir(folder).filePath(name)));
    return files;
}

// A folder of inputs that succeed and fail in every way a batch meets: the
// sample photo several times over (so that files really overlap), images
// in several formats, two inputs that share an output name, an unreadable
// format, a truncated file, a file that is not an image and one that is not
// there. The list is in a fixed order.
QStringList mixedInputs(const QTemporaryDir &dir)
{
    QStringList inputs;
    const QByteArray sample = contents(sampleImage());
    EXPECT_FALSE(sample.isEmpty());
    for (int i = 0; i < 4; ++i) {
        const QString path = dir.filePath(QStringLiteral("photo-%1.tiff").arg(i));
        writeFile(path, sample);
        inputs << path;
    }
    const char *const corpus[] = {"rgb-3c-8b.tiff",  "logluv-3c-16b.tiff",   "rgb-3c-8b.ppm",     "palette-1c-8b.gif",
                                  "rgb-3c-16b.tiff", "miniswhite-1c-1b.pbm", "quad-tile.jpg.tiff"};
    for (const char *name : corpus)
        inputs << corpusFile(QStringLiteral("libtiff/") + QLatin1String(name));
    const QString truncated = dir.filePath(QStringLiteral("truncated.tiff"));
    writeFile(truncated, sample.left(sample.size() / 2));
    const QString text = dir.filePath(QStringLiteral("notes.tiff"));
    writeFile(text, "not a picture\n");
    inputs << truncated << text << dir.filePath(QStringLiteral("missing.tiff"));
    // A picture Ghostscript renders, several at once when it is installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty()) {
        const QString eps = dir.filePath(QStringLiteral("drawing.eps"));
        writeFile(eps,
                  "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 80\n%%EndComments\n"
                  "0.2 0.5 0.9 setrgbcolor 10 10 100 60 rectfill\n");
        inputs << eps;
    }
    inputs << dir.filePath(QStringLiteral("photo-1.tiff")); // its output is written already
    return inputs;
}

TEST(BatchJobs, SeveralAtOnceWriteAndSayExactlyWhatOneAtATimeDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList inputs = mixedInputs(dir);
    const QList<QStringList> commands = {
        {QStringLiteral("convert")},
        {QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("jpeg")},
        {QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("sharpness"), QStringLiteral("--set"),
         QStringLiteral("strength=60")},
        {QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("brightness"), QStringLiteral("--set"),
         QStringLiteral("brightness=20"), QStringLiteral("--format"), QStringLiteral("tiff-lzw")},
    };
    for (const QStringList &command : commands) {
        SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
        const QString one = dir.filePath(QStringLiteral("one"));
        const QString many = dir.filePath(QStringLiteral("many"));
        QDir(one).removeRecursively();
        QDir(many).removeRecursively();
        const ProgramRun single = runBatch(
            command + inputs + QStringList{QStringLiteral("-o"), one, QStringLiteral("--jobs"), QStringLiteral("1")});
        const ProgramRun parallel = runBatch(
            command + inputs + QStringList{QStringLiteral("-o"), many, QStringLiteral("--jobs"), QStringLiteral("4")});
        EXPECT_EQ(single.status, 1);
        EXPECT_EQ(parallel.status, single.status);
        EXPECT_EQ(QString(parallel.err).replace(many, one).toStdString(), single.err.toStdString());
        // Every failure has its line, and the second photo-1 is refused.
        EXPECT_EQ(single.err.count(QLatin1String(": cannot read: ")), 4) << single.err.toStdString();
        EXPECT_TRUE(single.err.contains(QLatin1String("photo-1.tiff: not written: another input was already written")));
        const QMap<QString, QByteArray> written = folderContents(one);
        const qsizetype expected = 9 + inputs.filter(QStringLiteral(".eps")).size();
        EXPECT_EQ(written.size(), expected) << QStringList(written.keys()).join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(written == folderContents(many));
    }
    // Without --jobs there is one job a core: the same again.
    const QString defaultJobs = dir.filePath(QStringLiteral("default"));
    const ProgramRun run =
        runBatch(QStringList{QStringLiteral("convert")} + inputs + QStringList{QStringLiteral("-o"), defaultJobs});
    EXPECT_EQ(run.status, 1);
    const QString one = dir.filePath(QStringLiteral("one-tiff"));
    runBatch(QStringList{QStringLiteral("convert")} + inputs
             + QStringList{QStringLiteral("-o"), one, QStringLiteral("--jobs"), QStringLiteral("1")});
    EXPECT_TRUE(folderContents(one) == folderContents(defaultJobs));
}

TEST(BatchJobs, ABudgetTooSmallForTwoStillProcessesEveryFile)
{
    // 48 MB holds one sample photo's estimate but not two: the files run one
    // after another, none is refused for want of room beside the others.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList inputs;
    for (int i = 0; i < 3; ++i) {
        inputs << dir.filePath(QStringLiteral("p%1.tiff").arg(i));
        ASSERT_TRUE(QFile::copy(sampleImage(), inputs.last()));
    }
    const ProgramRun run =
        runBatch(QStringList{QStringLiteral("convert")} + inputs
                 + QStringList{QStringLiteral("-o"), dir.filePath(QStringLiteral("out")), QStringLiteral("--jobs"),
                               QStringLiteral("3"), QStringLiteral("--memory"), QStringLiteral("48")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(folderContents(dir.filePath(QStringLiteral("out"))).size(), 3);
}

TEST(BatchShard, ShardsOfAListAreDisjointAndCoverIt)
{
    for (int size : {0, 1, 2, 7, 12}) {
        QStringList list;
        for (int i = 0; i < size; ++i)
            list << QStringLiteral("file-%1").arg(i);
        for (int count : {1, 2, 3, 5, 13}) {
            QStringList together;
            for (int index = 0; index < count; ++index) {
                const QStringList part = shardOf(list, Shard{index, count});
                for (const QString &name : part)
                    EXPECT_EQ(name.mid(5).toInt() % count, index) << name.toStdString();
                together << part;
            }
            EXPECT_EQ(together.size(), list.size()) << size << " in " << count;
            EXPECT_EQ(QSet<QString>(together.begin(), together.end()), QSet<QString>(list.begin(), list.end()));
        }
    }
}

TEST(BatchShard, OnlyWellFormedShardsAreTaken)
{
    struct Case {
        const char *text;
        bool valid;
        int index, count;
    };
    const Case cases[] = {{"0/1", true, 0, 1},           {"2/3", true, 2, 3},    {"0007/10", true, 7, 10},
                          {"3/3", false, 0, 0},          {"1/0", false, 0, 0},   {"-1/2", false, 0, 0},
                          {"+1/2", false, 0, 0},         {"1/2/3", false, 0, 0}, {"1", false, 0, 0},
                          {"/2", false, 0, 0},           {" 1/2", false, 0, 0},  {"a/b", false, 0, 0},
                          {"1/99999999999", false, 0, 0}};
    for (const Case &c : cases) {
        Shard shard{-5, -5};
        EXPECT_EQ(parseShard(QLatin1String(c.text), &shard), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(shard.index, c.index) << c.text;
            EXPECT_EQ(shard.count, c.count) << c.text;
        } else {
            EXPECT_EQ(shard.index, -5) << c.text;
        }
    }
    // The command refuses them as usage errors, before reading anything.
    for (const char *bad : {"3/3", "1/0", "x", ""}) {
        const ProgramRun run = runBatch({QStringLiteral("convert"), sampleImage(), QStringLiteral("-o"),
                                         QDir::temp().filePath(QStringLiteral("never-made")), QStringLiteral("--shard"),
                                         QLatin1String(bad)});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_TRUE(run.err.contains(QLatin1String("--shard"))) << run.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("never-made"))));
}

// A list file of the mixed inputs, and the output every input gets alone.
struct ListFixture {
    QTemporaryDir dir;
    QString list;
    QStringList inputs;

    ListFixture()
    {
        // Names of their own; the fourth cannot be read.
        for (const char *name : {"rgb-3c-8b.ppm", "palette-1c-8b.gif", "minisblack-1c-8b.tiff", "logluv-3c-16b.tiff",
                                 "palette-1c-4b.tiff", "miniswhite-1c-1b.pbm", "quad-lzw-compat.tiff"})
            inputs << corpusFile(QStringLiteral("libtiff/") + QLatin1String(name));
        list = dir.filePath(QStringLiteral("list.txt"));
        // Carriage returns and empty lines are not paths.
        writeFile(list,
                  (inputs.mid(0, 3).join(QLatin1String("\r\n")) + QStringLiteral("\n\n")
                   + inputs.mid(3).join(QLatin1Char('\n')))
                      .toLocal8Bit());
    }
};

TEST(BatchShard, TheShardsOfAListWriteEachOutputOnce)
{
    ListFixture fixture;
    const QString whole = fixture.dir.filePath(QStringLiteral("whole"));
    const ProgramRun all = runBatch({QStringLiteral("convert"), QStringLiteral("--files-from"), fixture.list,
                                     QStringLiteral("--format"), QStringLiteral("jpeg"), QStringLiteral("-o"), whole});
    EXPECT_EQ(all.status, 1); // the LogLuv file
    const QMap<QString, QByteArray> expected = folderContents(whole);
    EXPECT_EQ(expected.size(), 6);

    // The list on standard input, in three shards: each writes what the
    // whole run wrote for its inputs, and no two write the same file.
    QMap<QString, QByteArray> together;
    for (int index = 0; index < 3; ++index) {
        const QString part = fixture.dir.filePath(QStringLiteral("part-%1").arg(index));
        const ProgramRun run =
            runBatch({QStringLiteral("convert"), QStringLiteral("--files-from"), QStringLiteral("-"),
                      QStringLiteral("--shard"), QStringLiteral("%1/3").arg(index), QStringLiteral("--format"),
                      QStringLiteral("jpeg"), QStringLiteral("-o"), part},
                     fixture.list);
        for (const auto &[name, data] : folderContents(part).asKeyValueRange()) {
            EXPECT_FALSE(together.contains(name)) << name.toStdString();
            together.insert(name, data);
        }
        // Shard 0 holds inputs 0, 3 and 6, among them the LogLuv file.
        EXPECT_EQ(run.status, index == 0 ? 1 : 0) << index << run.err.toStdString();
    }
    EXPECT_EQ(QStringList(together.keys()), QStringList(expected.keys()));
    EXPECT_TRUE(together == expected);

    // A list that cannot be read is a usage error.
    const ProgramRun missing =
        runBatch({QStringLiteral("convert"), QStringLiteral("--files-from"),
                  fixture.dir.filePath(QStringLiteral("nothing.txt")), QStringLiteral("-o"), whole});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains(QLatin1String("nothing.txt: cannot read the list")));
}

TEST(BatchSkipExisting, OnlyCompleteOutputsAreKept)
{
    // The bytes the truncated output loses: a JPEG that lacks only its end
    // marker opens, but does not count as complete either; nor does a PNG
    // without its IEND chunk (12 bytes).
    const struct {
        const char *format;
        int cut;
    } cases[] = {{"tiff", 40}, {"jpeg", 40}, {"jpeg", 2}, {"png", 40}, {"png", 12}};
    for (const auto &[format, cutBytes] : cases) {
        SCOPED_TRACE(testing::Message() << format << ", cut by " << cutBytes);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString out = dir.filePath(QStringLiteral("out"));
        const QStringList inputs = {corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff")),
                                    corpusFile(QStringLiteral("libtiff/palette-1c-8b.gif")),
                                    corpusFile(QStringLiteral("libtiff/minisblack-1c-8b.tiff"))};
        const QStringList command = QStringList{QStringLiteral("convert")} + inputs
            + QStringList{QStringLiteral("-o"), out, QStringLiteral("--format"), QLatin1String(format)};
        ASSERT_EQ(runBatch(command).status, 0);
        const QMap<QString, QByteArray> fresh = folderContents(out);
        ASSERT_EQ(fresh.size(), 3);
        const QString extension = QLatin1String(format) == QLatin1String("jpeg") ? QStringLiteral("jpg")
            : QLatin1String(format) == QLatin1String("png")                      ? QStringLiteral("png")
                                                                                 : QStringLiteral("tiff");
        const QString kept = QDir(out).filePath(QStringLiteral("rgb-3c-8b.") + extension);
        const QString cut = QDir(out).filePath(QStringLiteral("palette-1c-8b.") + extension);
        const QString gone = QDir(out).filePath(QStringLiteral("minisblack-1c-8b.") + extension);
        // A complete output that differs from what this run would write (the
        // grey image's) shows that it was left alone; a truncated one and a
        // missing one are made again.
        const QByteArray other = fresh.value(QFileInfo(gone).fileName());
        writeFile(kept, other);
        writeFile(
            cut, fresh.value(QFileInfo(cut).fileName()).left(fresh.value(QFileInfo(cut).fileName()).size() - cutBytes));
        ASSERT_TRUE(QFile::remove(gone));
        const ProgramRun run = runBatch(command + QStringList{QStringLiteral("--skip-existing")});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(contents(kept), other);
        EXPECT_EQ(contents(cut), fresh.value(QFileInfo(cut).fileName()));
        EXPECT_EQ(contents(gone), fresh.value(QFileInfo(gone).fileName()));
        // Without the option every output is written again.
        ASSERT_EQ(runBatch(command).status, 0);
        EXPECT_TRUE(folderContents(out) == fresh);
    }
}

TEST(BatchStreams, StandardInputToStandardOutputEqualsFileToFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff"));
    for (const char *format : {"tiff", "jpeg", "eps", "png"}) {
        SCOPED_TRACE(format);
        const QString file = dir.filePath(QStringLiteral("out.") + QLatin1String(format));
        ASSERT_EQ(runBatch({QStringLiteral("convert"), input, QStringLiteral("-o"), file, QStringLiteral("--format"),
                            QLatin1String(format)})
                      .status,
                  0);
        const ProgramRun run = runBatch({QStringLiteral("convert"), QStringLiteral("-"), QStringLiteral("-o"),
                                         QStringLiteral("-"), QStringLiteral("--format"), QLatin1String(format)},
                                        input);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_FALSE(run.out.isEmpty());
        EXPECT_EQ(run.out, contents(file));
    }
    // Without --format, standard output takes TIFF; and what one command
    // writes there, the next reads from its standard input.
    const ProgramRun first = runBatch({QStringLiteral("convert"), input, QStringLiteral("-o"), QStringLiteral("-")});
    ASSERT_EQ(first.status, 0);
    EXPECT_TRUE(first.out.startsWith("II*") || first.out.startsWith("MM"));
    const QString piped = dir.filePath(QStringLiteral("piped.tiff"));
    writeFile(piped, first.out);
    const ProgramRun second = runBatch({QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("brightness"),
                                        QStringLiteral("--set"), QStringLiteral("brightness=10"), QStringLiteral("-"),
                                        QStringLiteral("-o"), dir.filePath(QStringLiteral("from-stdin.tiff"))},
                                       piped);
    const ProgramRun direct = runBatch({QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("brightness"),
                                        QStringLiteral("--set"), QStringLiteral("brightness=10"), input,
                                        QStringLiteral("-o"), dir.filePath(QStringLiteral("from-file.tiff"))});
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("from-stdin.tiff"))),
              contents(dir.filePath(QStringLiteral("from-file.tiff"))));
    // info describes what comes on standard input as it describes the file.
    const ProgramRun named = runBatch({QStringLiteral("info"), input});
    const ProgramRun unnamed = runBatch({QStringLiteral("info"), QStringLiteral("-")}, input);
    EXPECT_EQ(unnamed.status, 0);
    EXPECT_FALSE(named.out.isEmpty());
    EXPECT_EQ(QString::fromLocal8Bit(unnamed.out).toStdString(),
              QString::fromLocal8Bit(named.out).replace(input, QStringLiteral("-")).toStdString());
    // Nothing on standard input is an error of that file, not a hang.
    const QString empty = dir.filePath(QStringLiteral("empty"));
    writeFile(empty, {});
    const ProgramRun nothing =
        runBatch({QStringLiteral("convert"), QStringLiteral("-"), QStringLiteral("-o"), QStringLiteral("-")}, empty);
    EXPECT_EQ(nothing.status, 1);
    EXPECT_TRUE(nothing.out.isEmpty());
    EXPECT_EQ(nothing.err.toStdString(), "-: cannot read: the file is empty\n");
    // One image goes to standard output, and standard input is read once.
    const QList<QStringList> refused = {
        {QStringLiteral("convert"), input, input, QStringLiteral("-o"), QStringLiteral("-")},
        {QStringLiteral("convert"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-o"), dir.path()},
        {QStringLiteral("convert"), QStringLiteral("--files-from"), QStringLiteral("-"), QStringLiteral("-"),
         QStringLiteral("-o"), dir.path()},
    };
    for (const QStringList &arguments : refused) {
        const ProgramRun run = runBatch(arguments, empty);
        EXPECT_EQ(run.status, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(BatchVersion, PrintsTheVersionAndSucceeds)
{
    const ProgramRun run = runBatch({QStringLiteral("--version")});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^vivenza-batch \\d+\\.\\d+\\.\\d+\n$"))
                    .match(QString::fromLatin1(run.out))
                    .hasMatch())
        << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
}

// The two ways the README gives to spread a batch over machines, run here on
// this one: GNU parallel with local slots, and the Slurm job array's script
// run once per array task as Slurm would.
TEST(BatchRecipes, GNUParallelWithLocalSlotsWritesWhatOneRunDoes)
{
    const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
    if (parallel.isEmpty())
        GTEST_SKIP() << "GNU parallel is not installed";
    ListFixture fixture;
    const QString preset = fixture.dir.filePath(QStringLiteral("preset.plist"));
    const ProgramRun record = runBatch({QStringLiteral("record"), QStringLiteral("--tool"), QStringLiteral("balance"),
                                        QStringLiteral("--set"), QStringLiteral("amount=40")});
    ASSERT_EQ(record.status, 0);
    writeFile(preset, record.out);
    const QString one = fixture.dir.filePath(QStringLiteral("one/"));
    const ProgramRun single =
        runBatch(QStringList{QStringLiteral("apply"), QStringLiteral("--action"), preset} + fixture.inputs
                 + QStringList{QStringLiteral("-o"), one, QStringLiteral("--jobs"), QStringLiteral("1")});
    const QString spread = fixture.dir.filePath(QStringLiteral("spread"));
    ASSERT_TRUE(QDir().mkpath(spread));
    // ":" is this machine; 3 slots of it.
    const ProgramRun run = runProgram(
        parallel,
        QStringList{QStringLiteral("--will-cite"), QStringLiteral("--sshlogin"), QStringLiteral("3/:"),
                    QStringLiteral("--keep-order"), batchExecutable(), QStringLiteral("apply"),
                    QStringLiteral("--action"), preset, QStringLiteral("--jobs"), QStringLiteral("1"),
                    QStringLiteral("-o"), spread + QLatin1Char('/'), QStringLiteral("{}"), QStringLiteral(":::")}
            + fixture.inputs);
    // parallel's status is the number of commands that failed: the LogLuv file.
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    const QMap<QString, QByteArray> expected = folderContents(one);
    EXPECT_EQ(expected.size(), 6) << single.err.toStdString();
    EXPECT_TRUE(folderContents(spread) == expected);
}

TEST(BatchRecipes, TheSlurmArrayScriptRunsEachShardOnce)
{
    ListFixture fixture;
    const QString script = sourceFile(QStringLiteral("scripts/vivenza-batch-array.sbatch"));
    ASSERT_TRUE(QFileInfo(script).isExecutable());
    const QString whole = fixture.dir.filePath(QStringLiteral("whole"));
    runBatch({QStringLiteral("convert"), QStringLiteral("--files-from"), fixture.list, QStringLiteral("-o"), whole});
    const QString out = fixture.dir.filePath(QStringLiteral("array"));
    int failed = 0;
    for (int task = 0; task < 4; ++task) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SLURM_ARRAY_TASK_ID"), QString::number(task));
        environment.insert(QStringLiteral("SLURM_ARRAY_TASK_COUNT"), QString::number(4));
        environment.insert(QStringLiteral("SLURM_ARRAY_TASK_MIN"), QStringLiteral("0"));
        environment.insert(QStringLiteral("SLURM_CPUS_PER_TASK"), QStringLiteral("2"));
        environment.insert(QStringLiteral("VIVENZA_BATCH"), batchExecutable());
        const ProgramRun run = runProgram(script, {fixture.list, out, QStringLiteral("convert")}, {}, environment);
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err.toStdString();
        failed += run.status;
    }
    EXPECT_EQ(failed, 1); // the LogLuv file's task
    const QMap<QString, QByteArray> expected = folderContents(whole);
    EXPECT_EQ(expected.size(), 6);
    EXPECT_TRUE(folderContents(out) == expected);
}

} // namespace
