// Runs a command once with its output thrown away and prints the CPU time it took (user and
// system, in microseconds), its peak memory (KiB) and its page faults, for bench/compare.
// posix_spawn keeps this program's own memory out of the child, so only the command itself is
// counted. With --keep-output first, the command writes to this program's standard output and
// standard error, and the figures go to standard error, for a bench that talks with the command.

#include <cstdio>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
    const bool keep = argc > 1 && std::string_view(argv[1]) == "--keep-output";
    char** const command = argv + (keep ? 2 : 1);
    if (!*command) {
        std::fprintf(stderr, "usage: sarvik_run_timed [--keep-output] COMMAND [ARGUMENT...]\n");
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!keep) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid;
    if (posix_spawnp(&pid, command[0], &actions, nullptr, command, environ) != 0) {
        std::perror(command[0]);
        return 2;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        return 2;
    }
    const long long us = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                         usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    std::fprintf(keep ? stderr : stdout, "%lld %ld %ld\n", us, usage.ru_maxrss, usage.ru_minflt);
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? 0 : 1;
}
