// Sound output: WAV files and the desktop's alert through libcanberra, the
// library the desktops use for their event sounds, and the system beep.
//
// libcanberra plays asynchronously and reports the end of a sound through a
// callback that may run on one of its own threads. The click cue must return
// only when the sound has finished, so the caller waits on a condition
// variable that the callback signals, with a timeout. The callback touches
// nothing but that state: calling libcanberra from it can deadlock.

#include "sound.h"

#include <QApplication>
#include <QCoreApplication>
#include <QtGlobal>

#include <canberra.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

// Longest we wait for a sound to finish. The click lasts 40 ms and a theme's
// alert about a second; a stuck sound server must not hang the program.
constexpr auto kPlayTimeout = std::chrono::seconds(3);

const char kAlertEventId[] = "bell-window-system";

bool soundOff() { return qEnvironmentVariableIsSet("TARNWICK_NO_SOUND"); }

quint16 le16(const unsigned char *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const unsigned char *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

bool readFully(int fd, unsigned char *buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

// ------------------------------------------------------------ libcanberra

// What a finished (or failed) play request came to.
enum class PlayResult {
    Played,        // finished, or sounds switched off by the desktop: done
    FileProblem,   // this sound cannot be played: try the alert
    NoServer,      // no sound output at all: beep
};

PlayResult classify(int caError)
{
    switch (caError) {
    case CA_SUCCESS:
    case CA_ERROR_DISABLED:   // the user turned event sounds off
    case CA_ERROR_CANCELED:   // our own timeout: the sound did start
        return PlayResult::Played;
    case CA_ERROR_NOTFOUND:
    case CA_ERROR_CORRUPT:
    case CA_ERROR_NOTSUPPORTED:
    case CA_ERROR_TOOBIG:
    case CA_ERROR_IO:
    case CA_ERROR_ACCESS:
    case CA_ERROR_INVALID:
        return PlayResult::FileProblem;
    default:
        return PlayResult::NoServer;
    }
}

class Player {
public:
    // Play one sound, described by one property (a file name or an event
    // id), and wait until it has finished or the timeout has passed.
    PlayResult play(const char *property, const char *value)
    {
        std::lock_guard<std::mutex> serial(m_playMutex);
        if (!open())
            return PlayResult::NoServer;

        ca_proplist *props = nullptr;
        if (ca_proplist_create(&props) != CA_SUCCESS)
            return PlayResult::NoServer;
        ca_proplist_sets(props, property, value);
        ca_proplist_sets(props, CA_PROP_MEDIA_ROLE, "event");
        ca_proplist_sets(props, CA_PROP_EVENT_DESCRIPTION, "Click");

        uint32_t id;
        {
            std::lock_guard<std::mutex> lock(m_state.mutex);
            id = ++m_nextId;
            m_state.pendingId = id;
            m_state.done = false;
            m_state.error = CA_SUCCESS;
        }

        const int r = ca_context_play_full(m_ctx, id, props, &Player::finished, &m_state);
        ca_proplist_destroy(props);

        int error = r;
        if (r == CA_SUCCESS) {
            std::unique_lock<std::mutex> lock(m_state.mutex);
            if (!m_state.cv.wait_for(lock, kPlayTimeout, [this] { return m_state.done; })) {
                lock.unlock();
                ca_context_cancel(m_ctx, id);   // its callback may still come: it is ignored below
                lock.lock();
                error = CA_ERROR_CANCELED;
            } else {
                error = m_state.error;
            }
            m_state.pendingId = 0;
        } else {
            std::lock_guard<std::mutex> lock(m_state.mutex);
            m_state.pendingId = 0;
        }

        const PlayResult result = classify(error);
        if (result == PlayResult::NoServer)
            drop();   // the server went away: connect afresh next time
        return result;
    }

private:
    struct WaitState {
        std::mutex mutex;
        std::condition_variable cv;
        uint32_t pendingId = 0;
        bool done = false;
        int error = CA_SUCCESS;
    };

    // May run on a libcanberra thread: only signal, never call libcanberra.
    static void finished(ca_context *, uint32_t id, int errorCode, void *userdata)
    {
        auto *state = static_cast<WaitState *>(userdata);
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (id != state->pendingId)
                return;   // a sound we stopped waiting for
            state->done = true;
            state->error = errorCode;
        }
        state->cv.notify_all();
    }

    bool open()
    {
        if (m_ctx)
            return true;
        if (ca_context_create(&m_ctx) != CA_SUCCESS) {
            m_ctx = nullptr;
            return false;
        }
        ca_context_change_props(m_ctx, CA_PROP_APPLICATION_NAME, "Tarnwick",
                                CA_PROP_APPLICATION_ID, "tarnwick",
                                CA_PROP_APPLICATION_ICON_NAME, "tarnwick", nullptr);
        if (ca_context_open(m_ctx) != CA_SUCCESS) {
            drop();
            return false;
        }
        return true;
    }

    void drop()
    {
        if (m_ctx)
            ca_context_destroy(m_ctx);
        m_ctx = nullptr;
    }

    std::mutex m_playMutex;
    ca_context *m_ctx = nullptr;
    uint32_t m_nextId = 0;
    WaitState m_state;
};

// Lives for the whole process and is never destroyed: a sound thread may
// still report while static objects are torn down.
Player &player()
{
    static Player *p = new Player;
    return *p;
}

} // namespace

bool isPlayableWav(const QByteArray &hostPath)
{
    if (hostPath.isEmpty())
        return false;
    const int fd = ::open(hostPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);

    unsigned char riff[12];
    ok = ok && readFully(fd, riff, sizeof riff) && std::memcmp(riff, "RIFF", 4) == 0
         && std::memcmp(riff + 8, "WAVE", 4) == 0;

    bool haveFormat = false;
    bool formatOk = false;
    bool haveData = false;
    off_t pos = 12;
    // Walk the chunks: "fmt " must describe PCM that the sound library can
    // decode (8 or 16 bits, 1 to 8 channels), and a non-empty "data" chunk
    // must follow it.
    for (int chunks = 0; ok && !haveData && chunks < 64; ++chunks) {
        unsigned char head[8];
        if (::lseek(fd, pos, SEEK_SET) != pos || !readFully(fd, head, sizeof head)) {
            ok = false;
            break;
        }
        const quint32 size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < 16 || !readFully(fd, fmt, sizeof fmt)) {
                ok = false;
                break;
            }
            const quint16 format = le16(fmt);
            const quint16 channels = le16(fmt + 2);
            const quint32 rate = le32(fmt + 4);
            const quint16 bits = le16(fmt + 14);
            haveFormat = true;
            formatOk = format == 1 && channels >= 1 && channels <= 8 && rate >= 1000
                       && rate <= 384000 && (bits == 8 || bits == 16);
        } else if (std::memcmp(head, "data", 4) == 0) {
            haveData = true;
            ok = haveFormat && formatOk && size > 0 && off_t(pos + 8) < st.st_size;
        }
        pos += off_t(8) + size + (size & 1);
    }
    ::close(fd);
    return ok && haveData;
}

void playWavSync(const QByteArray &hostPath)
{
    if (soundOff())
        return;
    if (isPlayableWav(hostPath)) {
        switch (player().play(CA_PROP_MEDIA_FILENAME, hostPath.constData())) {
        case PlayResult::Played:
            return;
        case PlayResult::NoServer:
            systemBeep();
            return;
        case PlayResult::FileProblem:
            break;
        }
    }
    // Missing or unplayable: the desktop's default alert, as the old sound
    // call played its default sound.
    if (player().play(CA_PROP_EVENT_ID, kAlertEventId) != PlayResult::Played)
        systemBeep();
}

void systemBeep()
{
    if (soundOff())
        return;
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::beep();
    } else if (::isatty(STDERR_FILENO)) {
        // No window system: the terminal's bell, and only on a terminal, so
        // that logs stay clean.
        const ssize_t ignored = ::write(STDERR_FILENO, "\a", 1);
        (void)ignored;
    }
}

} // namespace tw
