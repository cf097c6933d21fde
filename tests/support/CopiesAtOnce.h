#pragma once
// Copies of the program at work on the same files at the same moment: child processes of the test,
// each with the test's state as it was when they started, that are held at a gate until all of them
// are there and then do their part at once.
#include <QByteArray>
#include <QList>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

class CopiesAtOnce {
public:
    struct Answer {
        bool ended = false; // the copy ended by itself (and was not killed, nor stopped by its alarm)
        bool succeeded = false;
        QByteArray text;    // what the copy said: its errors, or what it made
    };

    // Runs `count` copies; copy `index` runs `part`, which answers whether it succeeded and may say
    // more in `text`. Answers what each copy said, in order.
    static QList<Answer> run(int count, const std::function<bool(int index, QByteArray* text)>& part)
    {
        QList<Answer> answers(count);
        int gate[2];
        if (::pipe(gate) != 0)
            return answers;
        QList<int> outputs;
        QList<pid_t> children;
        for (int index = 0; index < count; ++index) {
            int output[2];
            if (::pipe(output) != 0)
                break;
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(gate[1]);
                ::close(output[0]);
                for (const int earlier : outputs)
                    ::close(earlier);
                ::alarm(120); // a copy that hangs ends and fails the test
                char byte;
                // The gate opens for all at once when the test closes its end.
                while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
                }
                QByteArray text;
                const bool succeeded = part(index, &text);
                for (qsizetype done = 0; done < text.size();) {
                    const ssize_t n = ::write(output[1], text.constData() + done, size_t(text.size() - done));
                    if (n <= 0 && errno != EINTR)
                        break;
                    done += n > 0 ? n : 0;
                }
                ::_exit(succeeded ? kSucceeded : kFailed);
            }
            ::close(output[1]);
            if (child < 0) {
                ::close(output[0]);
                break;
            }
            outputs.append(output[0]);
            children.append(child);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (qsizetype index = 0; index < children.size(); ++index) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(outputs[index], buffer, sizeof buffer)) != 0;) {
                if (n > 0)
                    answers[index].text.append(buffer, n);
                else if (errno != EINTR)
                    break;
            }
            ::close(outputs[index]);
            int status = 0;
            while (::waitpid(children[index], &status, 0) < 0 && errno == EINTR) {
            }
            answers[index].ended = WIFEXITED(status) && (WEXITSTATUS(status) == kSucceeded || WEXITSTATUS(status) == kFailed);
            answers[index].succeeded = answers[index].ended && WEXITSTATUS(status) == kSucceeded;
        }
        return answers;
    }

private:
    static constexpr int kSucceeded = 0;
    static constexpr int kFailed = 70;
};
