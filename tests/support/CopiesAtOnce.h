#pragma once
// Copies of the program at work on the same files at the same moment, held at a gate until all of
// them are there and then let go at once. Two kinds:
// - forked(): child processes of the test that take its state as it was when they started. A fork
//   keeps only the thread that made it, so they suit work on the main thread alone (the document's
//   open, save and close), not work that waits on threads of the test process.
// - started(): the test program started again for the running test alone, each copy with a word of
//   its own (copyWord()); the test, seeing it is a copy, does its part between waitAtGate() and
//   answer(), and ends as any test ends.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

class CopiesAtOnce {
public:
    struct Answer {
        bool ended = false;     // the copy ended by itself (and was not killed, nor stopped by its alarm)
        bool succeeded = false;
        QByteArray text;        // what the copy said: its errors, or what it made
    };

    // Runs `count` forked copies; copy `index` runs `part`, which answers whether it succeeded and may
    // say more in `text`. Answers what each copy said, in order.
    static QList<Answer> forked(int count, const std::function<bool(int index, QByteArray* text)>& part)
    {
        return runCopies(count, [&](int index, int gate, int output) {
            ::alarm(120); // a copy that hangs ends and fails the test
            signalReady(output);
            passGate(gate);
            QByteArray text;
            const bool succeeded = part(index, &text);
            writeAll(output, QByteArray(succeeded ? "1" : "0") + text);
            ::_exit(kEnded);
        });
    }

    // Starts one copy of the running test for each word, lets them go at once and answers what each said.
    static QList<Answer> started(const QStringList& words)
    {
        // Everything the copies are started with is made before the first fork.
        const std::string program = QCoreApplication::applicationFilePath().toStdString();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = (QByteArray("--gtest_filter=") + info->test_suite_name() + '.' + info->name()).toStdString();
        // What the copies' libraries keep for their session (the sound server's client, say) goes into
        // this test's own home, which goes with it, rather than into the system's temporary folder.
        const QByteArray runtime = QFile::encodeName(QDir::homePath() + QStringLiteral("/copies-runtime"));
        ::mkdir(runtime.constData(), 0700);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            if (!QByteArray(*entry).startsWith(kWordVariable) && !QByteArray(*entry).startsWith("XDG_RUNTIME_DIR="))
                environment.emplace_back(*entry);
        environment.push_back(("XDG_RUNTIME_DIR=" + runtime).toStdString());
        environment.push_back((QByteArray(kGateVariable) + '=' + QByteArray::number(kGateFd)).toStdString());
        environment.push_back((QByteArray(kAnswerVariable) + '=' + QByteArray::number(kAnswerFd)).toStdString());
        std::vector<std::string> wordEntries;
        for (const QString& word : words)
            wordEntries.push_back((QByteArray(kWordVariable) + '=' + word.toUtf8()).toStdString());
        std::vector<std::vector<char*>> environments(words.size());
        for (qsizetype index = 0; index < words.size(); ++index) {
            for (std::string& entry : environment)
                environments[index].push_back(entry.data());
            environments[index].push_back(wordEntries[index].data());
            environments[index].push_back(nullptr);
        }
        std::string programCopy = program;
        std::string filterCopy = filter;
        std::vector<char*> arguments{programCopy.data(), filterCopy.data(), nullptr};
        // The copies' own test reports would only repeat what their answers say.
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const QList<Answer> answers = runCopies(int(words.size()), [&](int index, int gate, int output) {
            ::alarm(120); // a copy that hangs ends and fails the test
            if (::dup2(gate, kGateFd) < 0 || ::dup2(output, kAnswerFd) < 0 || (quiet >= 0 && ::dup2(quiet, STDOUT_FILENO) < 0))
                ::_exit(127);
            ::execve(program.c_str(), arguments.data(), environments[index].data());
            ::_exit(127);
        });
        if (quiet >= 0)
            ::close(quiet);
        return answers;
    }

    // In a copy that started() started: its word; none in the test itself.
    static std::optional<QString> copyWord()
    {
        const char* word = std::getenv(kWordVariable);
        return word ? std::optional<QString>(QString::fromStdString(word)) : std::nullopt;
    }

    // In such a copy: waits until every copy is there.
    static void waitAtGate()
    {
        signalReady(kAnswerFd);
        passGate(kGateFd);
        ::close(kGateFd);
    }

    // In such a copy: what it did, for the test that started it.
    static void answer(bool succeeded, const QByteArray& text)
    {
        writeAll(kAnswerFd, QByteArray(succeeded ? "1" : "0") + text);
        ::close(kAnswerFd);
    }

private:
    static constexpr int kEnded = 0;
    static constexpr int kGateFd = 100;
    static constexpr int kAnswerFd = 101;
    static constexpr const char* kWordVariable = "LYRWELL_COPY_WORD";
    static constexpr const char* kGateVariable = "LYRWELL_COPY_GATE";
    static constexpr const char* kAnswerVariable = "LYRWELL_COPY_ANSWER";

    static void writeAll(int fd, const QByteArray& bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
    }

    static void signalReady(int output) { writeAll(output, QByteArray("r")); }

    // The gate opens for all at once when the test closes its end.
    static void passGate(int gate)
    {
        char byte;
        while (::read(gate, &byte, 1) < 0 && errno == EINTR) {
        }
    }

    static QList<Answer> runCopies(int count, const std::function<void(int index, int gate, int output)>& child)
    {
        QList<Answer> answers(count);
        int gate[2];
        if (::pipe(gate) != 0)
            return answers;
        ::fcntl(gate[1], F_SETFD, FD_CLOEXEC);
        QList<int> outputs;
        QList<pid_t> children;
        for (int index = 0; index < count; ++index) {
            int output[2];
            if (::pipe(output) != 0)
                break;
            ::fcntl(output[0], F_SETFD, FD_CLOEXEC);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(gate[1]);
                child(index, gate[0], output[1]);
                ::_exit(127);
            }
            ::close(output[1]);
            if (pid < 0) {
                ::close(output[0]);
                break;
            }
            outputs.append(output[0]);
            children.append(pid);
        }
        ::close(gate[0]);
        // Every copy at the gate (or ended on the way), then all go.
        for (const int output : std::as_const(outputs)) {
            char ready;
            while (::read(output, &ready, 1) < 0 && errno == EINTR) {
            }
        }
        ::close(gate[1]);
        for (qsizetype index = 0; index < children.size(); ++index) {
            QByteArray said;
            char buffer[4096];
            for (ssize_t n; (n = ::read(outputs[index], buffer, sizeof buffer)) != 0;) {
                if (n > 0)
                    said.append(buffer, n);
                else if (errno != EINTR)
                    break;
            }
            ::close(outputs[index]);
            int status = 0;
            while (::waitpid(children[index], &status, 0) < 0 && errno == EINTR) {
            }
            Answer& answer = answers[index];
            answer.ended = WIFEXITED(status) && WEXITSTATUS(status) == kEnded;
            answer.succeeded = answer.ended && said.startsWith('1');
            answer.text = said.mid(1);
        }
        return answers;
    }
};
