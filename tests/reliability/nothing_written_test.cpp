// A full run on each target, from the start window through a loaded start
// page to the close button, must leave the home folder and the working
// folder exactly as they were: nothing created, removed or changed. Wine's
// own prefix lies elsewhere (the harness makes one per run).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "reliability.h"

namespace e2e::reliability {
namespace {

namespace fs = std::filesystem;

// Every entry under `dir` with its type, mode, size, modification time and,
// for files, content.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    auto describe = [](const fs::path& p) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0) return std::string("gone");
        std::ostringstream s;
        s << std::oct << st.st_mode << std::dec << " " << st.st_size << " " << st.st_mtim.tv_sec << "."
          << st.st_mtim.tv_nsec;
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(p, std::ios::binary);
            s << " " << std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), {}));
        } else if (S_ISLNK(st.st_mode)) {
            s << " -> " << fs::read_symlink(p).string();
        }
        return s.str();
    };
    out["."] = describe(dir);
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out[fs::relative(e.path(), dir).string()] = describe(e.path());
    return out;
}

std::string Differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
    std::string d;
    for (const auto& [path, what] : after) {
        const auto it = before.find(path);
        if (it == before.end())
            d += "  created " + path + "\n";
        else if (it->second != what)
            d += "  changed " + path + "\n";
    }
    for (const auto& [path, what] : before)
        if (!after.count(path)) d += "  removed " + path + "\n";
    return d;
}

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// A player's home and working folder, fresh and lived in a little, and a
// session runtime folder, set in this process's environment and current
// folder (the launcher inherits both) for as long as it lives.
class FreshFolders {
public:
    FreshFolders() {
        std::string t = (fs::temp_directory_path() / "vellmoor-home-XXXXXX").string();
        if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
        root_ = t;
        home_ = root_ / "home";
        work_ = root_ / "work";
        const fs::path runtime = root_ / "runtime";
        for (const fs::path& d : {home_ / ".config", home_ / ".cache", home_ / ".local/share", work_, runtime})
            fs::create_directories(d);
        chmod(runtime.c_str(), 0700);
        WriteFile(home_ / ".profile", "# login shells read this\n");
        WriteFile(home_ / ".config/notes.txt", "kept as it is\n");
        WriteFile(work_ / "readme.txt", "the folder the launcher was started in\n");

        Set("HOME", home_.string());
        // As in a login session: the web process sandbox keeps an instance
        // file in the session's runtime folder, which is neither folder here.
        Set("XDG_RUNTIME_DIR", runtime.string());
        for (const char* v : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) Set(v, {});
        oldCwd_ = fs::current_path();
        fs::current_path(work_);
    }
    ~FreshFolders() {
        std::error_code ec;
        fs::current_path(oldCwd_, ec);
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(root_, ec);
    }
    const fs::path& home() const { return home_; }
    const fs::path& work() const { return work_; }

private:
    // Sets `name` to `value`, or unsets it for no value; restored later.
    void Set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    fs::path root_, home_, work_, oldCwd_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// A page that would leave traces in any browser profile on disk: a
// persistent cookie, a cacheable answer, local storage and a database.
const std::string kTracePage = FlatPage(
    "localStorage.setItem('vellmoor','1');document.cookie='seen=1; max-age=86400';"
    "indexedDB.open('vellmoor',1).onupgradeneeded=e=>e.target.result.createObjectStore('s');");
const std::string kTraceHeaders = "Set-Cookie: visit=1; Max-Age=86400\r\nCache-Control: public, max-age=86400\r\n";

class NothingWrittenTest : public ::testing::TestWithParam<Target> {};

TEST_P(NothingWrittenTest, FullRunLeavesHomeAndWorkingFolderUntouched) {
    FreshFolders folders;
    const auto homeBefore = Snapshot(folders.home());
    const auto workBefore = Snapshot(folders.work());

    PageServer server(PageServer::Sending(HttpOk(kTracePage, kTraceHeaders)));
    {
        LauncherRun run(GetParam());
        ASSERT_TRUE(run.EnterGame());
        ASSERT_TRUE(PollUntil([&] { return server.Delivered(); }, kStartTimeout)) << "the start page was not sent";
        if (GetParam() == Target::Linux) {
            const int cx = kViewport.x + kViewport.width / 2, cy = kViewport.y + kViewport.height / 2;
            ASSERT_TRUE(PollUntil([&] { return run.GamePixel(cx, cy) == kPageColour; }, kStartTimeout, 50ms))
                << "the page is not shown";
            std::this_thread::sleep_for(500ms);  // time for its script's storage
        }
        ASSERT_TRUE(run.CloseEndsWithZero());
    }
    // Anything the launcher's helpers would still write on their way out.
    std::this_thread::sleep_for(300ms);

    EXPECT_EQ(Differences(homeBefore, Snapshot(folders.home())), "") << "in the home folder";
    EXPECT_EQ(Differences(workBefore, Snapshot(folders.work())), "") << "in the working folder";
}

INSTANTIATE_TEST_SUITE_P(Targets, NothingWrittenTest, ::testing::Values(Target::Linux, Target::Wine),
                         [](const auto& info) { return std::string(TargetName(info.param)); });

}  // namespace
}  // namespace e2e::reliability
