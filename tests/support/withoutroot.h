#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `body` in a child process that has no rights beyond a plain user's, so that file
// permissions hold even when the tests run as root. The child's exit code: 0 when `body` gave
// true, 1 when false, 2 when the rights could not be dropped, -1 when it did not end normally.
template<typename Body> int runWithoutRoot(Body body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
