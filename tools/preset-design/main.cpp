// vq-preset-design: renders every factory preset through the real engine, writes each to WAV, measures
// level, decay, brightness and noise share into a CSV table, and draws a contact sheet of spectrograms.
//
// Usage: vq-preset-design [--out DIR] [--seconds S] [--held S] [--no-wav]
//   --held S  plays an unheard held note for S seconds first, as a long-played instrument has (the vovel
//             section's formants glide only while notes sound; a few hundred seconds settle them).
#include "FactoryPresetSource.h"
#include "ImageFiles.h"
#include "PresetCategories.h"
#include "PresetMeasure.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using namespace presetdesign;

namespace
{
constexpr int kTileWidth = 160;
constexpr int kTileHeight = 100;
constexpr int kGap = 4;
constexpr int kColumns = 12;
// Each tile shows the 80 dB below its own loudest cell; anything quieter is black.
constexpr double kRangeDb = 80.0;
// The renders are independent; four workers keep to the build machine's share of cores.
constexpr int kThreads = 4;

// A negative category groups as unlisted in both the CSV and the summary table.
std::string CategoryName(int c)
{
  return c < 0 ? std::string("unlisted") : std::string(kPresetCategoryNames[c]);
}

// Bytes from 0x80 up pass unchanged, keeping UTF-8 names readable; every other non-alphanumeric
// byte becomes an underscore.
std::string FileSafe(const std::string& name)
{
  std::string out;
  for (unsigned char ch : name)
    out += (std::isalnum(ch) || ch >= 0x80) ? static_cast<char>(ch) : '_';
  return out;
}

std::string CsvField(const std::string& s)
{
  return "\"" + s + "\"";
}

// Black through red and yellow to white.
void HeatColour(double t, uint8_t* rgb)
{
  // Each channel ramps over one third of t: t = 0.5 gives red 255, green 127 and blue 0.
  t = std::fmax(0.0, std::fmin(1.0, t));
  rgb[0] = static_cast<uint8_t>(255 * std::fmin(1.0, t * 3));
  rgb[1] = static_cast<uint8_t>(255 * std::fmax(0.0, std::fmin(1.0, t * 3 - 1)));
  rgb[2] = static_cast<uint8_t>(255 * std::fmax(0.0, t * 3 - 2));
}

void DrawTile(RgbImage& sheet, int tile, const StereoRender& render)
{
  // Tiles fill rows of kColumns left to right: tile 13 lands in column 1, row 1, at x0 = 168, y0 =
  // 108.
  const int x0 = kGap + (tile % kColumns) * (kTileWidth + kGap);
  const int y0 = kGap + (tile / kColumns) * (kTileHeight + kGap);
  const auto gram = Spectrogram(render, kTileWidth, kTileHeight);
  // Normalising to the tile's own maximum shows each preset's shape, but colours do not compare
  // levels between tiles.
  double top = -1e9;
  for (const auto& col : gram)
    for (double v : col)
      top = std::fmax(top, v);
  for (int x = 0; x < kTileWidth; ++x)
  {
    for (int b = 0; b < kTileHeight; ++b)
    {
      uint8_t rgb[3];
      HeatColour((gram[x][b] - (top - kRangeDb)) / kRangeDb, rgb);
      // Rows are flipped so band 0, the lowest frequency, sits at the tile's bottom.
      sheet.Set(x0 + x, y0 + kTileHeight - 1 - b, rgb[0], rgb[1], rgb[2]);
    }
  }
  DrawNumber(sheet, x0 + 2, y0 + 2, tile, 2);
}

double Median(std::vector<double> v)
{
  // Takes a copy so sorting leaves the caller's data alone; an even count averages the middle two.
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}
} // namespace

int main(int argc, char** argv)
{
  std::string outDir = "preset-design-out";
  double seconds = 4.0;
  double held = 0.0;
  bool wav = true;
  for (int i = 1; i < argc; ++i)
  {
    // A flag without its value, or any other word, ends in the usage message and exit code 2.
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
      outDir = argv[++i];
    else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--held") && i + 1 < argc)
      held = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--no-wav"))
      wav = false;
    else
    {
      std::fprintf(stderr, "usage: %s [--out DIR] [--seconds S] [--held S] [--no-wav]\n", argv[0]);
      return 2;
    }
  }
  // Written as negations so a NaN from atof is rejected too; seconds must be strictly above 0.1.
  if (!(seconds > 0.1 && seconds <= 60) || !(held >= 0 && held <= 3600))
  {
    std::fprintf(stderr, "--seconds must lie between 0.1 and 60, --held between 0 and 3600\n");
    return 2;
  }
  std::error_code ec;
  // Making the wav subfolder creates outDir as well; the error_code form reports failure without
  // throwing.
  std::filesystem::create_directories(outDir + "/wav", ec);
  if (ec)
  {
    std::fprintf(stderr, "cannot create %s: %s\n", outDir.c_str(), ec.message().c_str());
    return 1;
  }

  const auto rows = FactoryRows();
  std::ofstream csv(outDir + "/measurements.csv");
  if (!csv)
  {
    std::fprintf(stderr, "cannot write %s/measurements.csv\n", outDir.c_str());
    return 1;
  }
  csv << "index,name,category,peak,rms,decay40_s,centroid_hz,early_centroid_hz,late_centroid_hz,flatness,"
         "noise_share,clip_share,unit_peak\n";

  // Rounds up: 143 rows over 12 columns give 12 tile rows, a 1972 by 1252 pixel sheet.
  const int tileRows = (static_cast<int>(rows.size()) + kColumns - 1) / kColumns;
  RgbImage sheet(kGap + kColumns * (kTileWidth + kGap), kGap + tileRows * (kTileHeight + kGap));
  std::map<std::string, std::vector<PresetFigures>> byCategory;
  std::map<std::string, std::vector<double>> shares;
  bool ok = true;

  struct Result
  {
    PresetFigures figures;
    double share = 0;
    double unitPeak = 0;
    bool written = true;
  };
  // One slot per row, written only by the worker that took that index and read after join, so
  // results need no lock.
  std::vector<Result> results(rows.size());
  std::atomic<size_t> next{0};
  std::mutex sheetMutex;
  auto work = [&]
  {
    // The atomic counter hands each index to exactly one worker; a worker leaves once the count
    // passes the row count.
    for (size_t i; (i = next++) < rows.size();)
    {
      const auto& row = rows[i];
      // Four renders per preset: this one with the held lead-in, two inside NoiseShare and one
      // inside UnitPeak, those three without it.
      const auto render = RenderPreset(row.values, seconds, held);
      Result& r = results[i];
      r.figures = MeasureRender(render);
      r.share = NoiseShare(row.values, seconds);
      r.unitPeak = UnitPeak(row.values, seconds);
      {
        // All workers draw into the one pixel buffer, so drawing is serialised.
        std::lock_guard<std::mutex> lock(sheetMutex);
        DrawTile(sheet, row.index, render);
      }
      if (wav)
      {
        char file[64];
        // Index 7 gives "/wav/007-", so files sort in factory order.
        std::snprintf(file, sizeof file, "/wav/%03d-", row.index);
        r.written =
            WriteWav16(outDir + file + FileSafe(row.name) + ".wav", render.left, render.right, kRenderRate);
      }
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back(work);
  for (auto& w : workers)
    w.join();

  for (const auto& row : rows)
  {
    // row.index equals the row's position, so this reads the slot its worker filled; lines come
    // out in factory order whatever order the threads finished in.
    const Result& r = results[row.index];
    const auto& fig = r.figures;
    char line[512];
    std::snprintf(line, sizeof line, "%d,%s,%s,%.4f,%.4f,%.3f,%.0f,%.0f,%.0f,%.3f,%.3f,%.4f,%.3f\n",
                  row.index, CsvField(row.name).c_str(), CategoryName(row.category).c_str(), fig.peak,
                  fig.rms, fig.decay_seconds, fig.centroid_hz, fig.early_centroid_hz, fig.late_centroid_hz,
                  fig.flatness, r.share, fig.clip_share, r.unitPeak);
    csv << line;
    // std::map keeps categories sorted by name for the summary table.
    byCategory[CategoryName(row.category)].push_back(fig);
    shares[CategoryName(row.category)].push_back(r.share);
    // With --no-wav every row keeps written true, so only a failed write clears ok.
    ok &= r.written;
    std::fprintf(stderr,
                 "%3d %-14s %-12s peak %.3f clip %.4f unit %.2f decay %.2f s centroid %5.0f Hz noise %.2f\n",
                 row.index, row.name.c_str(), CategoryName(row.category).c_str(), fig.peak, fig.clip_share,
                 r.unitPeak, fig.decay_seconds, fig.centroid_hz, r.share);
  }
  // The sheet is written once, after every tile is drawn.
  ok &= WritePng(outDir + "/contact-sheet.png", sheet);

  std::printf("%-13s %5s %10s %10s %13s %10s %10s %9s\n", "category", "count", "med.peak", "med.decay",
              "med.centroid", "med.flat", "med.noise", "max.clip");
  for (const auto& [name, figs] : byCategory)
  {
    std::vector<double> peaks, decays, centroids, flatness;
    double clip = 0;
    for (const auto& f : figs)
    {
      peaks.push_back(f.peak);
      decays.push_back(f.decay_seconds);
      centroids.push_back(f.centroid_hz);
      flatness.push_back(f.flatness);
      // Clip is the worst share in the category, not a median.
      clip = std::fmax(clip, f.clip_share);
    }
    std::printf("%-13s %5zu %10.3f %9.2fs %11.0fHz %10.3f %10.2f %9.4f\n", name.c_str(), figs.size(),
                Median(peaks), Median(decays), Median(centroids), Median(flatness), Median(shares[name]),
                clip);
  }
  // A failed WAV or PNG write gives exit code 1 even though the CSV and table are already written.
  if (!ok)
  {
    std::fprintf(stderr, "some output files could not be written\n");
    return 1;
  }
  return 0;
}
