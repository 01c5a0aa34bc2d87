#pragma once
// Runs the files of a batch several at once, within a memory budget, and
// hands their results back in input order.

#include <QtGlobal>

#include <functional>

struct FileQueueOptions {
    int jobs = 1;            // files processed at once
    qint64 memoryBudget = 0; // bytes the running files' estimates may add up to; 0: no bound
};

// What a worker thread does with the file at an index; made once on each
// worker thread (so that what it owns lives and ends there).
using FileWork = std::function<void(int index)>;

struct FileQueueCalls {
    // The estimated working memory of a file, in bytes; called on a worker
    // thread before the file is started.
    std::function<qint64(int index)> memory;
    // Made on each worker thread, once, before its first file.
    std::function<FileWork()> makeWorker;
    // A file whose turn must wait until this one is done: -1 for none.
    std::function<int(int index)> waitsFor;
    // Called on the calling thread, in input order, for each file once it and
    // every file before it are done.
    std::function<void(int index)> finished;
    // Called on the calling thread after files end.
    std::function<void()> tick;
};

// Processes files 0 ... count - 1. Files are admitted in input order: the
// next one starts when a worker is free, the file it waits for is done, and
// its estimate fits beside those running (a file always starts when no
// other runs, however large its estimate). While n files run, each one's row
// work gets its part of the cores (setConcurrentWork). With one job every
// call is made on the calling thread, one file after another.
void runFileQueue(int count, const FileQueueOptions &options, const FileQueueCalls &calls);
