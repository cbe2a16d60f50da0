// The writers that complete output files behind the walk: each file's
// jobs in their order (pieces, then the cut, date, mode and close), across
// more bytes than the budget holds in flight, and a failed step reported
// once, naming its file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "hosts/posix/writer_pool.h"
#include "scratch_folder.h"

namespace {

WriterJob Piece(const std::shared_ptr<FileInFlight>& file, const std::string& bytes) {
    WriterJob job;
    job.file = file;
    job.bytes = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(job.bytes.get(), bytes.data(), bytes.size());
    job.count = job.capacity = bytes.size();
    return job;
}

// Files of one to many pieces, their jobs given file after file and in
// turns among files, each file's space reserved past its end beforehand:
// after the wait, every file holds its pieces in order, cut to its length,
// with its date and mode; one of 40 MiB passes through a budget of 32.
TEST(WriterPool, FilesCompleteInOrderBehindTheWalk) {
    ScratchFolder folder;
    WriterPool writers;
    writers.Start(3);
    struct Made {
        std::string path;
        std::string bytes;
        std::shared_ptr<FileInFlight> file;
    };
    std::vector<Made> made;
    for (int i = 0; i < 200; ++i) {
        const std::string name = std::to_string(i);
        const std::string path = folder / name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fallocate(fd, 0, 0, 64 * 1024), 0);
        made.push_back({path, "", writers.NewFile(fd, std::string("OUT\\").append(name), 0)});
    }
    // Three pieces each, the files in turns, then one file in 40 pieces of
    // 1 MiB.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < made.size(); ++i) {
            const std::string bytes(1 + (i * 37 + round * 11) % 3000, static_cast<char>('a' + (i + round) % 26));
            made[i].bytes += bytes;
            writers.Submit(Piece(made[i].file, bytes));
        }
    }
    Made& large = made[7];
    for (int piece = 0; piece < 40; ++piece) {
        const std::string bytes(1 << 20, static_cast<char>('A' + piece % 26));
        large.bytes += bytes;
        writers.Submit(Piece(large.file, bytes));
    }
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    const std::string last(5, 'z');
    for (size_t i = 0; i < made.size(); ++i) {
        WriterJob finish = Piece(made[i].file, last);
        made[i].bytes.append(last);
        finish.finish = true;
        finish.cutTo = static_cast<off_t>(made[i].bytes.size());
        finish.hasTimes = true;
        finish.times[0] = times[0];
        finish.times[1] = times[1];
        finish.hasMode = true;
        finish.mode = i % 2 ? 0640 : 0600;
        writers.Submit(std::move(finish));
    }
    writers.AwaitAll();
    EXPECT_FALSE(writers.InFlight());
    for (size_t i = 0; i < made.size(); ++i) {
        struct stat info;
        ASSERT_EQ(stat(made[i].path.c_str(), &info), 0);
        EXPECT_EQ(static_cast<size_t>(info.st_size), made[i].bytes.size()) << made[i].path;
        EXPECT_EQ(info.st_mtime, 1700000000) << made[i].path;
        EXPECT_EQ(info.st_mode & 07777, i % 2 ? 0640u : 0600u) << made[i].path;
        EXPECT_TRUE(ScratchFolder::ReadFile(made[i].path) == made[i].bytes) << made[i].path;
        EXPECT_EQ(made[i].file->fd, -1) << "closed";
    }
    LateFileFailure failure;
    EXPECT_FALSE(writers.TakeFailure(failure));
}

// A write that fails (a full device) and a mode that cannot be set (a
// descriptor that only names its file): the steps after it are not taken,
// the descriptor is closed, and the first failure is taken once, with its
// file's path and kind.
TEST(WriterPool, AFailedStepIsReportedOnceNamingItsFile) {
    ScratchFolder folder;
    ScratchFolder::WriteFile(folder / "named", "");
    struct Case {
        const char* what;
        int fd;
        bool writes;
        bool writeFailed;
    } cases[] = {
        {"a full device", open("/dev/full", O_WRONLY), true, true},
        {"a file named only", open((folder / "named").c_str(), O_PATH), false, false},
    };
    for (const Case& c : cases) {
        ASSERT_GE(c.fd, 0) << c.what;
        WriterPool writers;
        writers.Start(2);
        auto file = writers.NewFile(c.fd, std::string("OUT\\") + c.what, 0);
        WriterJob finish = Piece(file, c.writes ? "bytes" : "");
        finish.finish = true;
        finish.hasMode = !c.writes;
        finish.mode = 0600;
        writers.Submit(std::move(finish));
        LateFileFailure failure;
        ASSERT_TRUE(writers.TakeFailure(failure)) << c.what;
        EXPECT_EQ(failure.dosPath, std::string("OUT\\") + c.what);
        EXPECT_EQ(failure.writeFailed, c.writeFailed) << c.what;
        EXPECT_FALSE(writers.TakeFailure(failure)) << c.what << ": taken once";
        EXPECT_EQ(fcntl(c.fd, F_GETFD), -1) << c.what << ": closed";
    }
}

}  // namespace
