// What pellan starts on a Linux desktop for each of the four Windows
// programs. No Linux system has programs of those names, so each choice maps
// to the programs that do the same job on the common desktops, tried in order.
// The README and pellan(1) print this table; a test holds them to it.
#pragma once

#include <span>
#include <string_view>

namespace pellan {

// A terminal emulator and the option after which it takes the command it
// runs. Debian requires `-e` of every x-terminal-emulator; gnome-terminal has
// deprecated `-e` for `--`.
struct Terminal {
  std::string_view program;
  std::string_view run;
};

// x-terminal-emulator first: on Debian and its derivatives it is the terminal
// the user or the desktop chose.
inline constexpr Terminal kTerminals[] = {
    {"x-terminal-emulator", "-e"},
    {"gnome-terminal", "--"},
    {"konsole", "-e"},
    {"xfce4-terminal", "-e"},
    {"mate-terminal", "-e"},
    {"lxterminal", "-e"},
    {"xterm", "-e"},
};

// The process viewers a task manager falls back on, in a terminal.
inline constexpr std::string_view kConsoleMonitors[] = {"htop", "top"};

inline constexpr std::string_view kSystemMonitors[] = {
    "gnome-system-monitor", "plasma-systemmonitor", "ksysguard",
    "xfce4-taskmanager",    "mate-system-monitor",  "lxtask",
};

inline constexpr std::string_view kSettings[] = {
    "gnome-control-center", "systemsettings",    "xfce4-settings-manager",
    "mate-control-center",  "cinnamon-settings",
};

// xdg-open opens the folder in the desktop's default file manager.
inline constexpr std::string_view kFileManagers[] = {
    "xdg-open", "nautilus", "dolphin", "thunar", "pcmanfm", "nemo", "caja",
};

// What the desktop's programs are given on their command line.
enum class Given { nothing, home_folder };

// After the desktop's programs: nothing more, a terminal of its own, or a
// terminal running the first console monitor found.
enum class Then { nothing, terminal, terminal_running_monitor };

struct Counterparts {
  std::string_view name;  // as on the menu, and tried first as it is
  std::span<const std::string_view> desktop;
  Given given;
  Then then;
};

inline constexpr Counterparts kCounterparts[] = {
    {"taskmgr", kSystemMonitors, Given::nothing, Then::terminal_running_monitor},
    {"control", kSettings, Given::nothing, Then::nothing},
    {"cmd", {}, Given::nothing, Then::terminal},
    {"explorer", kFileManagers, Given::home_folder, Then::nothing},
};

}  // namespace pellan
