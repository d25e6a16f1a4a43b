// run_tool on POSIX systems: fork, the output streams caught in unlinked
// files, exec.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "tool_runner.h"

namespace kelm {

namespace fs = std::filesystem;

namespace {

// Takes over fd: reads the file from its beginning and closes it, which also frees the space of an
// unlinked file. The seek is needed because the child wrote through a duplicate of this
// descriptor, sharing its offset, which is left at the end of the output.
std::string slurp_fd(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    std::array<char, 4096> block{};
    ssize_t got = 0;
    while ((got = read(fd, block.data(), block.size())) > 0) {
        text.append(block.data(), static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

// An unlinked file to catch one of the child's output streams.
int capture_file() {
    // mkstemp writes the chosen name over the X's, so this must be a writable array.
    char name[] = "/tmp/kelm-capture-XXXXXX";
    const int fd = mkstemp(name);
    // The file lives on without a name until its last descriptor is closed.
    unlink(name);
    return fd;
}

}  // namespace

ToolRun run_tool(const std::string& binary, const std::vector<std::string>& arguments,
                 const fs::path& folder, const fs::path& input) {
    std::vector<std::string> words = {binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of words, which must stay unchanged until execv.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    // Files take output of any length without blocking the child, so the parent can wait for its
    // end before reading either stream.
    const int out_fd = capture_file();
    const int err_fd = capture_file();
    const pid_t child = fork();
    if (child == 0) {
        // Opened before chdir, so a relative input path counts from the caller's folder; a
        // relative binary counts from the new one.
        const int null_fd = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (chdir(folder.c_str()) != 0) {
            // _exit leaves the stdio buffers copied from the parent unflushed, so the test's own
            // output isn't written twice.
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ToolRun run;
    // A command ended by a signal has no exit status and gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = slurp_fd(out_fd);
    run.errors = slurp_fd(err_fd);
    return run;
}

std::string why_nobody_cannot_run(const std::string& binary) {
    if (geteuid() != 0) {
        return {};
    }
    // test -x asks with the real user, and fails where a folder on the way
    // is closed to that user.
    const ToolRun run = run_tool(
        "/bin/sh",
        {"-c", "exec setpriv --reuid=65534 --regid=65534 --clear-groups test -x \"$0\"", binary},
        fs::temp_directory_path());
    if (run.status == 0) {
        return {};
    }
    return "run as root, these tests run the command as nobody (uid 65534), who cannot reach " +
           binary + "; build in a folder open to all users to run them";
}

ToolRun run_in_closed_folder(const std::string& command, const fs::path& folder) {
    const bool root = geteuid() == 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_write,
                        fs::perm_options::add);
    }
    // Replaces the whole mode with 0555: without write permission on the folder no entry can be
    // created, renamed or removed, while existing files still open for writing by their own modes.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    // The command is the next shell's $0.
    ToolRun run =
        root
            ? run_tool("/bin/sh",
                       {"-c",
                        "exec setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c \"$0\"",
                        command},
                       folder)
            : run_tool("/bin/sh", {"-c", command}, folder);
    // Gives the owner write permission back, so that the folder's contents can be removed
    // afterwards.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    return run;
}

}  // namespace kelm
