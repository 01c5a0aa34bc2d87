#pragma once
// Where a batch's inputs come from: lists of paths, and the share of them one
// of several machines (or jobs of a cluster) takes.

#include <QString>
#include <QStringList>

// Shard `index` of `count`: the inputs i (counting from 0) with
// i mod count = index.
struct Shard {
    int index = 0;
    int count = 1;
};

// Reads "K/N" (whole numbers, N >= 1, 0 <= K < N). False for anything else.
bool parseShard(const QString &text, Shard *shard);

// The inputs of `shard`, in their order.
QStringList shardOf(const QStringList &inputs, const Shard &shard);

// Reads one path a line from the file `path` ("-": standard input); a
// carriage return ending a line is dropped and empty lines are skipped. False,
// with the reason, when the list cannot be read.
bool readFileList(const QString &path, QStringList *paths, QString *error);
