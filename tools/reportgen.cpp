// reportgen: writes a synthetic access report (.cvr) for trying out and measuring the viewer.
//
//   reportgen --rows N --seed S [--wal] [--force] OUTPUT.cvr
//
// The content is made up but shaped like a real report: a few busy users and hosts and a long
// tail, users mostly on their own machine, office hours busier than nights and weekends, and
// NULLs where a report leaves a field out. Everything is drawn from one integer PRNG without
// floating point, so a seed gives the same file on every machine.

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Command line

struct Options
{
    std::uint64_t rows = 0;
    std::uint64_t seed = 0;
    bool wal = false;
    bool force = false;
    std::string output;
};

const char usage[] = "usage: reportgen --rows N --seed S [--wal] [--force] OUTPUT.cvr\n"
                     "  --rows N   number of rows to write\n"
                     "  --seed S   seed of the content; the same seed gives the same file\n"
                     "  --wal      leave the finished report in WAL journal mode\n"
                     "  --force    replace OUTPUT.cvr if it exists\n";

std::optional<std::uint64_t> parseNumber(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Returns the options, or nothing after printing why the command line is not usable.
std::optional<Options> parseArguments(int argc, char **argv)
{
    Options options;
    bool haveRows = false;
    bool haveSeed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--rows" || argument == "--seed") {
            const auto value = i + 1 < argc ? parseNumber(argv[++i]) : std::nullopt;
            if (!value) {
                std::fprintf(stderr, "reportgen: %.*s needs a whole number\n", int(argument.size()),
                             argument.data());
                return std::nullopt;
            }
            if (argument == "--rows") {
                options.rows = *value;
                haveRows = true;
            } else {
                options.seed = *value;
                haveSeed = true;
            }
        } else if (argument == "--wal") {
            options.wal = true;
        } else if (argument == "--force") {
            options.force = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "reportgen: unknown option %s\n%s", argv[i], usage);
            return std::nullopt;
        } else if (options.output.empty()) {
            options.output = argument;
        } else {
            std::fprintf(stderr, "reportgen: only one output file\n%s", usage);
            return std::nullopt;
        }
    }
    if (!haveRows || !haveSeed || options.output.empty()) {
        std::fputs(usage, stderr);
        return std::nullopt;
    }
    return options;
}

// ---------------------------------------------------------------------------------------------
// Randomness

// splitmix64: tiny, fast and fully specified, so the stream does not depend on the C++ library.
class Random
{
public:
    explicit Random(std::uint64_t seed) : state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, bound); the modulo bias is far below anything a report would show.
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }
    std::uint64_t between(std::uint64_t low, std::uint64_t high)
    {
        return low + below(high - low + 1);
    }
    bool percent(unsigned chance) { return below(100) < chance; }

    template <typename T, std::size_t N> const T &pick(const std::array<T, N> &items)
    {
        return items[below(N)];
    }

private:
    std::uint64_t state;
};

// Picks ranks 0..count-1 with weight 1/(rank + offset): rank 0 is the most frequent and a long
// tail follows; a larger offset flattens the head. Integer weights keep it machine independent.
class SkewedPicker
{
public:
    SkewedPicker(std::size_t count, std::uint64_t offset)
    {
        cumulative.reserve(count);
        std::uint64_t total = 0;
        for (std::size_t rank = 0; rank < count; ++rank) {
            total += (std::uint64_t{1} << 40) / (rank + offset);
            cumulative.push_back(total);
        }
    }

    std::size_t pick(Random &random) const
    {
        const std::uint64_t point = random.below(cumulative.back());
        return std::size_t(std::upper_bound(cumulative.begin(), cumulative.end(), point)
                           - cumulative.begin());
    }

private:
    std::vector<std::uint64_t> cumulative;
};

// ---------------------------------------------------------------------------------------------
// Word lists (all invented or everyday words)

const std::array<std::string_view, 48> firstNames = {
    "Anna",    "Ben",    "Clara", "David", "Elena",  "Felix", "Greta", "Hugo",  "Ida",   "Jonas",
    "Karin",   "Leo",    "Maja",  "Nils",  "Olga",   "Paul",  "Rita",  "Simon", "Tina",  "Umut",
    "Vera",    "Walter", "Yara",  "Zeno",  "Aylin",  "Bruno", "Carla", "Deniz", "Emil",  "Frida",
    "Gabriel", "Hanna",  "Ilyas", "Julia", "Kemal",  "Lena",  "Marco", "Nora",  "Oskar", "Pia",
    "Rosa",    "Samuel", "Theo",  "Ulla",  "Viktor", "Wanda", "Xenia", "Yusuf"};

const std::array<std::string_view, 40> surnames = {
    "Albrecht", "Brandt",  "Castell", "Dorn",      "Ekholm",  "Falk",   "Gruber",  "Hollis",
    "Ivers",    "Jansky",  "Kessler", "Lindqvist", "Marlow",  "Norden", "Ostrova", "Pellan",
    "Quist",    "Rendell", "Salberg", "Tamsin",    "Ulvaeus", "Varga",  "Wendt",   "Yilmaz",
    "Zander",   "Arkwell", "Brisco",  "Cordova",   "Delane",  "Eskil",  "Fenwick", "Gorski",
    "Halvard",  "Imberg",  "Jorvik",  "Kovalen",   "Lestrad", "Morrow", "Navarin", "Oberlin"};

struct Group
{
    int number;
    std::string_view name;
};

// Ordered from the largest department down, so the skewed pick gives realistic sizes.
const std::array<Group, 10> groups = {{{30, "Engineering"},
                                       {20, "Sales"},
                                       {40, "Support"},
                                       {10, "Accounting"},
                                       {50, "Marketing"},
                                       {70, "Logistics"},
                                       {90, "Research"},
                                       {80, "Human Resources"},
                                       {60, "Management"},
                                       {99, "Guests"}}};

const std::array<std::string_view, 40> syllables = {
    "nor", "ve",  "ta",  "lin", "mar", "sol", "qua", "bri", "den", "ko",  "ra",  "mi", "zen", "tor",
    "pel", "ar",  "vo",  "sen", "lu",  "ka",  "tri", "mo",  "dal", "fen", "gri", "ho", "jas", "kel",
    "nu",  "pra", "sta", "tel", "ul",  "vin", "wes", "xo",  "yar", "zu",  "bel", "cor"};

const std::array<std::string_view, 12> hostKinds = {"shop",   "news",  "mail",   "cloud",
                                                    "media",  "bank",  "travel", "games",
                                                    "portal", "files", "tech",   "learn"};

const std::array<std::string_view, 7> topLevelDomains = {".com", ".net",  ".org", ".eu",
                                                         ".io",  ".info", ".de"};

const std::array<std::string_view, 6> hostPrefixes = {"www.", "www.",    "www.",
                                                      "cdn.", "static.", "api."};

struct Category
{
    std::string_view name;
    int weight;      // risk weight the filter records with each access
    unsigned denied; // percent of the accesses the filter denies
};

const std::array<Category, 12> categories = {{{"Business", 1, 0},
                                              {"News", 2, 0},
                                              {"Search Engines", 1, 0},
                                              {"Shopping", 3, 1},
                                              {"Social Networking", 5, 8},
                                              {"Streaming Media", 6, 15},
                                              {"Webmail", 3, 2},
                                              {"Software Updates", 1, 0},
                                              {"Education", 1, 0},
                                              {"Travel", 2, 0},
                                              {"Games", 8, 35},
                                              {"File Sharing", 9, 60}}};

struct Resource
{
    std::string_view extension;
    std::string_view mimeType;
    std::uint64_t typicalSize; // bytes; actual sizes spread from a quarter to four times this
    std::string_view folder;   // where sites usually keep this kind of file
};

// Ordered from the most requested kind down.
const std::array<Resource, 12> resources = {{{".html", "text/html", 18000, "news/2026/"},
                                             {".png", "image/png", 9000, "images/"},
                                             {".js", "application/javascript", 40000, "static/js/"},
                                             {".jpg", "image/jpeg", 60000, "images/"},
                                             {".css", "text/css", 12000, "static/css/"},
                                             {".json", "application/json", 3000, "api/v2/"},
                                             {".gif", "image/gif", 2000, "images/icons/"},
                                             {".svg", "image/svg+xml", 4000, "images/"},
                                             {".woff2", "font/woff2", 30000, "static/fonts/"},
                                             {".pdf", "application/pdf", 400000, "downloads/"},
                                             {".mp4", "video/mp4", 3000000, "media/"},
                                             {".zip", "application/zip", 2000000, "downloads/"}}};

// Folders that hold any kind of file, the site's top level first.
const std::array<std::string_view, 6> folders = {"",         "assets/",  "products/",
                                                 "account/", "content/", "shared/"};

std::string joinedSyllables(Random &random, int syllableCount)
{
    std::string word;
    for (int i = 0; i < syllableCount; ++i)
        word += random.pick(syllables);
    return word;
}

std::string lowercase(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return result;
}

// ---------------------------------------------------------------------------------------------
// People and hosts

struct User
{
    std::string username;
    std::string ip;
    std::string mac;
    std::string accountId;
    std::optional<std::string> name; // service accounts have no person behind them
    std::optional<std::string> surname;
    std::optional<std::string> socialId; // not every account holder gave one
    const Group *group = nullptr;
};

struct Host
{
    std::string plainUrl;               // "http://www.example.com/"
    std::string secureUrl;              // "https://www.example.com/", for tunnelled accesses
    const Category *category = nullptr; // nullptr: the filter does not know the host
};

std::string formatMac(Random &random)
{
    char text[18];
    const std::uint64_t bits = random.next();
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", unsigned(bits & 0xfc),
                  unsigned(bits >> 8 & 0xff), unsigned(bits >> 16 & 0xff),
                  unsigned(bits >> 24 & 0xff), unsigned(bits >> 32 & 0xff),
                  unsigned(bits >> 40 & 0xff));
    return text;
}

std::string formatDigits(std::uint64_t value, int width)
{
    std::string text(std::size_t(width), '0');
    for (int i = width - 1; i >= 0 && value > 0; --i, value /= 10)
        text[std::size_t(i)] = char('0' + value % 10);
    return text;
}

// Login names as an administrator would hand them out: initial and surname, numbered when
// taken.
std::string uniqueUsername(std::string_view first, std::string_view last,
                           std::set<std::string> &taken)
{
    const std::string base = lowercase(first.substr(0, 1)) + lowercase(last);
    std::string candidate = base;
    for (int number = 2; !taken.insert(candidate).second; ++number)
        candidate = base + std::to_string(number);
    return candidate;
}

User makeUser(Random &random, std::size_t index, const SkewedPicker &groupPicker,
              std::set<std::string> &takenNames)
{
    User user;
    user.group = &groups[groupPicker.pick(random)];
    const auto subnet = std::to_string(user.group->number);
    user.ip =
        "10." + subnet + "." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 2);
    user.mac = formatMac(random);
    user.accountId = "AC" + formatDigits(100000 + index * 37 + random.below(37), 7);
    if (random.percent(3)) {
        user.username = "svc-" + joinedSyllables(random, 2) + std::to_string(index);
        return user;
    }
    const std::string_view first = random.pick(firstNames);
    const std::string_view last = random.pick(surnames);
    user.name = std::string(first);
    user.surname = std::string(last);
    user.username = uniqueUsername(first, last, takenNames);
    if (!random.percent(12))
        user.socialId = formatDigits(random.between(10000000000ULL, 99999999999ULL), 11);
    return user;
}

std::vector<User> makeUsers(Random &random, std::size_t count)
{
    const SkewedPicker groupPicker(groups.size(), 2);
    std::set<std::string> takenNames;
    std::vector<User> users;
    users.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        users.push_back(makeUser(random, i, groupPicker, takenNames));
    return users;
}

std::string makeHostName(Random &random)
{
    std::string name = joinedSyllables(random, int(random.between(1, 3)));
    if (random.percent(40))
        name += std::string("-") + std::string(random.pick(hostKinds));
    return std::string(random.pick(hostPrefixes)) + name
           + std::string(random.pick(topLevelDomains));
}

Host makeHost(Random &random, std::set<std::string> &takenNames)
{
    std::string host = makeHostName(random);
    while (!takenNames.insert(host).second)
        host = makeHostName(random);
    Host result;
    result.plainUrl = "http://" + host + "/";
    result.secureUrl = "https://" + host + "/";
    if (!random.percent(15))
        result.category = &random.pick(categories);
    return result;
}

std::vector<Host> makeHosts(Random &random, std::size_t count)
{
    std::set<std::string> takenNames;
    std::vector<Host> hosts;
    hosts.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        hosts.push_back(makeHost(random, takenNames));
    return hosts;
}

// ---------------------------------------------------------------------------------------------
// Time

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without the C library's time
// zone handling.
void civilFromDays(std::int64_t days, int &year, unsigned &month, unsigned &day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = int(std::int64_t(yearOfEra) + era * 400 + (month <= 2));
}

void putTwoDigits(char *out, unsigned value)
{
    out[0] = char('0' + value / 10 % 10);
    out[1] = char('0' + value % 10);
}

// "YYYY-MM-DD HH:MM:SS" of seconds since the epoch, in 19 characters.
void formatDateTime(std::int64_t seconds, char *out)
{
    int year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(seconds / 86400, year, month, day);
    const auto secondOfDay = unsigned(seconds % 86400);
    putTwoDigits(out, unsigned(year) / 100);
    putTwoDigits(out + 2, unsigned(year) % 100);
    out[4] = '-';
    putTwoDigits(out + 5, month);
    out[7] = '-';
    putTwoDigits(out + 8, day);
    out[10] = ' ';
    putTwoDigits(out + 11, secondOfDay / 3600);
    out[13] = ':';
    putTwoDigits(out + 14, secondOfDay / 60 % 60);
    out[16] = ':';
    putTwoDigits(out + 17, secondOfDay % 60);
}

// Walks forward through the report's days, fast where there is little traffic (nights,
// weekends) and slowly in office hours, so that the rows spread over the days the way people
// work. Works in milliseconds, so that several accesses can share a second.
class TrafficClock
{
public:
    TrafficClock(std::int64_t startSeconds, std::uint64_t days, std::uint64_t rows)
        : now(startSeconds * 1000)
    {
        std::uint64_t weekActivity = 0;
        for (unsigned hour = 0; hour < 7 * 24; ++hour)
            weekActivity += activity(hour);
        // Mean gap at activity 1, chosen so that `rows` accesses fill `days` days.
        const std::uint64_t spanMs = days * 86400000ULL;
        gapAtUnitActivity = std::max<std::uint64_t>(1, spanMs * weekActivity / (7 * 24)
                                                           / std::max<std::uint64_t>(rows, 1));
    }

    std::int64_t nextSeconds(Random &random)
    {
        const auto hourOfWeek =
            unsigned((now / 3600000 + 3 * 24) % (7 * 24)); // epoch was a Thursday
        const std::uint64_t meanGap = gapAtUnitActivity / activity(hourOfWeek);
        now += std::int64_t(random.below(2 * meanGap + 1));
        return now / 1000;
    }

private:
    // Relative amount of traffic in an hour of the week, Monday 00:00 first.
    static std::uint64_t activity(unsigned hourOfWeek)
    {
        static const std::array<std::uint64_t, 24> workday = {
            1, 1, 1, 1, 1, 2, 4, 12, 24, 30, 30, 28, 20, 26, 30, 28, 22, 12, 6, 4, 3, 2, 2, 1};
        const std::uint64_t level = workday[hourOfWeek % 24];
        const bool weekend = hourOfWeek >= 5 * 24;
        return weekend ? std::max<std::uint64_t>(1, level / 6) : level;
    }

    std::int64_t now;
    std::uint64_t gapAtUnitActivity;
};

// ---------------------------------------------------------------------------------------------
// Rows

// One access as it is bound to the INSERT; empty optionals are NULL. The views point into the
// generator's tables and buffers and stay valid until the next row is made.
struct Row
{
    std::int64_t id = 0;
    std::string_view datet, url, callerip, username, callermac, action;
    std::int64_t size = 0;
    std::optional<std::string_view> mimetype;
    std::string_view accountid;
    std::optional<std::string_view> name, surname, socialid, link;
    std::string_view method;
    std::int64_t weight = 0;
    std::optional<std::string_view> category;
    std::int64_t groupnum = 0;
    std::int64_t retcode = 0;
    std::string_view groupname;
};

std::optional<std::string_view> optionalView(const std::optional<std::string> &text)
{
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

std::uint64_t userCountFor(std::uint64_t rows)
{
    return std::clamp<std::uint64_t>(rows / 2000, 200, 3000);
}

std::uint64_t hostCountFor(std::uint64_t rows)
{
    return std::clamp<std::uint64_t>(rows / 500, 300, 20000);
}

std::uint64_t dayCountFor(std::uint64_t rows)
{
    return std::clamp<std::uint64_t>(rows / 200000 + 3, 3, 45);
}

class RowFactory
{
public:
    RowFactory(std::uint64_t seed, std::uint64_t rows)
        : random(seed), users(makeUsers(random, userCountFor(rows))),
          hosts(makeHosts(random, hostCountFor(rows))), userPicker(users.size(), 3),
          hostPicker(hosts.size(), 2), resourcePicker(resources.size(), 1),
          folderPicker(folders.size(), 2), filePicker(syllables.size(), 4),
          clock(1772409600, dayCountFor(rows), rows) // Monday 2026-03-02 00:00:00
    {
    }

    const Row &next()
    {
        row = Row();
        row.id = ++lastId;
        // Accesses are logged when they end, so a long one lands a little out of order.
        const std::int64_t lag = random.percent(10) ? std::int64_t(random.below(4)) : 0;
        formatDateTime(clock.nextSeconds(random) - lag, dateText);
        row.datet = std::string_view(dateText, 19);
        setCaller(users[userPicker.pick(random)]);
        setRequest(hosts[hostPicker.pick(random)]);
        return row;
    }

private:
    void setCaller(const User &user)
    {
        // Now and then someone works at a colleague's machine.
        const User &machine = random.percent(8) ? users[random.below(users.size())] : user;
        row.callerip = machine.ip;
        row.callermac = machine.mac;
        row.username = user.username;
        row.accountid = user.accountId;
        row.name = optionalView(user.name);
        row.surname = optionalView(user.surname);
        row.socialid = optionalView(user.socialId);
        row.groupnum = user.group->number;
        row.groupname = user.group->name;
    }

    void setRequest(const Host &host)
    {
        if (host.category) {
            row.category = host.category->name;
            row.weight = host.category->weight;
        }
        const unsigned methodRoll = unsigned(random.below(100));
        if (methodRoll < 5)
            setTunnel(host);
        else
            setFetch(host, methodRoll < 13 ? "POST" : "GET");
    }

    void setTunnel(const Host &host)
    {
        row.method = "CONNECT";
        row.url = host.secureUrl;
        if (deniedBy(host)) {
            row.action = "DENIED";
            row.retcode = 403;
            row.size = std::int64_t(random.between(0, 400));
            return;
        }
        row.action = "TCP_TUNNEL";
        row.retcode = 200;
        row.size = std::int64_t(random.between(2000, 4000000));
    }

    void setFetch(const Host &host, std::string_view method)
    {
        row.method = method;
        row.url = host.plainUrl;
        const Resource &resource = resources[resourcePicker.pick(random)];
        setLink(resource);
        if (deniedBy(host)) {
            row.action = "DENIED";
            row.retcode = 403;
            row.mimetype = "text/html";
            row.size = std::int64_t(random.between(1500, 4500));
            return;
        }
        setResponse(resource);
    }

    // What the proxy made of an allowed fetch: mostly the file itself, sometimes only a "not
    // modified", now and then a missing page or a server failure.
    void setResponse(const Resource &resource)
    {
        const unsigned roll = unsigned(random.below(1000));
        if (roll < 80) {
            row.action = random.percent(70) ? "TCP_REFRESH_UNMODIFIED" : "TCP_HIT";
            row.retcode = 304;
            row.size = std::int64_t(random.between(180, 420)); // headers only, no body type
        } else if (roll < 120) {
            row.action = "TCP_MISS";
            row.retcode = 404;
            row.mimetype = "text/html";
            row.size = std::int64_t(random.between(300, 1200));
        } else if (roll < 128) {
            row.action = "TCP_MISS";
            row.retcode = 500;
            row.size = std::int64_t(random.between(0, 600));
        } else {
            const unsigned kind = unsigned(random.below(100));
            row.action = kind < 45   ? "TCP_MISS"
                         : kind < 60 ? "TCP_HIT"
                         : kind < 65 ? "TCP_MEM_HIT"
                                     : "ALLOWED";
            row.retcode = 200;
            row.mimetype = resource.mimeType;
            row.size =
                std::int64_t(random.between(resource.typicalSize / 4, resource.typicalSize * 4));
        }
    }

    bool deniedBy(const Host &host)
    {
        return host.category && random.percent(host.category->denied);
    }

    // The path after the host; a request for the host's front page has none.
    void setLink(const Resource &resource)
    {
        if (random.percent(7))
            return;
        linkText.clear();
        linkText += random.percent(60) ? resource.folder : folders[folderPicker.pick(random)];
        linkText += syllables[filePicker.pick(random)];
        linkText += syllables[filePicker.pick(random)];
        if (random.percent(30))
            linkText += std::to_string(random.below(200));
        linkText += resource.extension;
        if (resource.extension == ".html" && random.percent(20)) {
            linkText += "?q=";
            linkText += random.pick(syllables);
        }
        row.link = linkText;
    }

    Random random;
    std::vector<User> users;
    std::vector<Host> hosts;
    SkewedPicker userPicker, hostPicker, resourcePicker, folderPicker, filePicker;
    TrafficClock clock;
    std::int64_t lastId = 0;
    char dateText[20] = {};
    std::string linkText;
    Row row;
};

// ---------------------------------------------------------------------------------------------
// Writing the report

const char createTable[] =
    "CREATE TABLE access_report (id INTEGER PRIMARY KEY, datet TEXT, url TEXT, "
    "callerip TEXT, username TEXT, callermac TEXT, action TEXT, size INTEGER, "
    "mimetype TEXT, accountid TEXT, name TEXT, surname TEXT, socialid TEXT, "
    "link TEXT, method TEXT, weight INTEGER, category TEXT, groupnum INTEGER, "
    "retcode INTEGER, groupname TEXT)";

const char insertRow[] = "INSERT INTO access_report VALUES "
                         "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

struct CloseDatabase
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};

struct FinalizeStatement
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

class ReportWriter
{
public:
    explicit ReportWriter(const std::string &path)
    {
        // One thread and no memory accounting: spares a mutex round trip per allocation.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3 *handle = nullptr;
        const int opened = sqlite3_open_v2(path.c_str(), &handle,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        db.reset(handle);
        if (opened != SQLITE_OK)
            fail("cannot open");
        // Nothing to protect while the file is being made: a failed run deletes it anyway.
        execute("PRAGMA journal_mode=OFF");
        execute("PRAGMA synchronous=OFF");
        execute(createTable);
        execute("BEGIN");
        sqlite3_stmt *statement = nullptr;
        const int prepared = sqlite3_prepare_v2(db.get(), insertRow, -1, &statement, nullptr);
        insert.reset(statement);
        if (prepared != SQLITE_OK)
            fail("cannot prepare the insert");
    }

    void write(const Row &row)
    {
        int column = 0;
        bindInteger(++column, row.id);
        bindText(++column, row.datet);
        bindText(++column, row.url);
        bindText(++column, row.callerip);
        bindText(++column, row.username);
        bindText(++column, row.callermac);
        bindText(++column, row.action);
        bindInteger(++column, row.size);
        bindText(++column, row.mimetype);
        bindText(++column, row.accountid);
        bindText(++column, row.name);
        bindText(++column, row.surname);
        bindText(++column, row.socialid);
        bindText(++column, row.link);
        bindText(++column, row.method);
        bindInteger(++column, row.weight);
        bindText(++column, row.category);
        bindInteger(++column, row.groupnum);
        bindInteger(++column, row.retcode);
        bindText(++column, row.groupname);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            fail("cannot insert a row");
        sqlite3_reset(insert.get());
    }

    void finish(bool wal)
    {
        insert.reset();
        execute("COMMIT");
        if (wal)
            execute("PRAGMA journal_mode=WAL");
    }

private:
    void execute(const char *sql)
    {
        if (sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }

    void bindInteger(int column, std::int64_t value)
    {
        sqlite3_bind_int64(insert.get(), column, value);
    }

    // SQLITE_STATIC: the text outlives the step, so SQLite need not copy it.
    void bindText(int column, std::string_view text)
    {
        sqlite3_bind_text(insert.get(), column, text.data(), int(text.size()), SQLITE_STATIC);
    }

    void bindText(int column, std::optional<std::string_view> text)
    {
        if (text)
            bindText(column, *text);
        else
            sqlite3_bind_null(insert.get(), column);
    }

    [[noreturn]] void fail(const char *what)
    {
        throw std::runtime_error(std::string(what) + ": "
                                 + (db ? sqlite3_errmsg(db.get()) : "out of memory"));
    }

    std::unique_ptr<sqlite3, CloseDatabase> db;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> insert; // finalized before db closes
};

// Creates the output file, refusing to replace an existing one unless forced. Creating it
// exclusively here, rather than letting SQLite create it, closes the gap between check and use.
bool createOutput(const Options &options)
{
    if (options.force) {
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            std::remove((options.output + suffix).c_str());
    }
    std::FILE *file = std::fopen(options.output.c_str(), "wx");
    if (!file) {
        std::fprintf(stderr, "reportgen: cannot create %s: %s%s\n", options.output.c_str(),
                     std::strerror(errno), errno == EEXIST ? " (use --force to replace it)" : "");
        return false;
    }
    std::fclose(file);
    return true;
}

void writeReport(const Options &options)
{
    RowFactory factory(options.seed, options.rows);
    ReportWriter writer(options.output);
    for (std::uint64_t i = 0; i < options.rows; ++i)
        writer.write(factory.next());
    writer.finish(options.wal);
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<Options> options = parseArguments(argc, argv);
    if (!options)
        return 2;
    if (!createOutput(*options))
        return 1;
    try {
        writeReport(*options);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "reportgen: %s: %s\n", options->output.c_str(), error.what());
        std::remove(options->output.c_str());
        return 1;
    }
    return 0;
}
