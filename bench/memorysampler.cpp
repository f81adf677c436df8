/*
 * Reads memory figures of the running process from /proc: a background thread polls the anonymous
 * memory for its peak, and sideResult puts that peak beside the kernel's own high-water mark.
 */
#include "benchsides.h"

#include <chrono>
#include <cstdio>
#include <cstring>

MemorySampler::MemorySampler()
    : thread([this] {
          while (!stop.load()) {
              const qint64 anon = statusKb("RssAnon:");
              if (anon > peak.load())
                  peak.store(anon);
              std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
      })
{
}

MemorySampler::~MemorySampler()
{
    // Set before the join: the loop ends only on this flag, so joining first would wait forever.
    stop.store(true);
    thread.join();
}

qint64 procField(const char *path, const char *field)
{
    std::FILE *file = std::fopen(path, "r");
    if (!file)
        return -1;
    char line[256];
    qint64 value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file)) {
        // A prefix match, so callers pass the colon too, which keeps a longer field name from
        // matching.
        if (std::strncmp(line, field, length) == 0) {
            // strtoll skips the padding and stops at the unit: "VmHWM:   5120 kB" gives 5120.
            value = std::strtoll(line + length, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return value;
}

qint64 MemorySampler::statusKb(const char *field)
{
    return procField("/proc/self/status", field);
}

QJsonObject sideResult(bool ok, const QJsonArray &times, const QJsonArray &statements, qint64 rows,
                       const MemorySampler &sampler)
{
    QJsonObject result;
    result[QLatin1String("ok")] = ok;
    result[QLatin1String("times")] = times;
    result[QLatin1String("statements")] = statements;
    result[QLatin1String("rows")] = rows;
    result[QLatin1String("hwmKb")] = MemorySampler::statusKb("VmHWM:");
    result[QLatin1String("anonPeakKb")] = sampler.anonPeakKb();
    return result;
}
