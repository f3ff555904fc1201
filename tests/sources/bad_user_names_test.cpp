// User names no service would give out, read through the dispatcher and the real readers
// against the emulator for every kind: each reading ends with its count in the log, no
// request carries a control byte, and the settings file keeps one entry per line.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/settings.h"
#include "http/http_client.h"
#include "app/list_reading.h"
#include "support/emulated_reading.h"
#include "support/raw_server.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque {
namespace {

bool HasControlByte(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

// Lines ending in CR LF, split byte by byte (GBK bytes travel raw in the Referer line).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 2) {
    end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(BadUserNames, EveryKindEndsEveryReadingWithItsCount) {
  const std::vector<std::string> names = {
      "alice\r\nX-Evil: 1",
      "alice\n",
      "\r",
      "a b",
      " alice ",
      "a?u=b&c=d",
      "a#b",
      "100%",
      "%0d%0aX-Evil:%201",
      "..",
      "..\\..",
      Repeat("名", 10000),
      Utf8ToGbk(reinterpret_cast<const char*>(u8"\U0001F600\u00E9\u0915")),  // outside GBK
      "\x80\xFF\xFE\x81",                      // bytes that are no GBK text
  };
  test::EmulatedReading run;
  for (const SourceDescriptor& kind : BuiltInSources()) {
    for (const std::string& name : names) {
      run.ReadAlbums(name, kind.key);
      const std::string shown = kind.key + " " + GbkToUtf8(name.substr(0, 40));
      const std::string last = run.port.LogLines().back();
      if (kind.userIsAddress) {  // none of them is a page address: refused before any request
        EXPECT_EQ(last, "请输入以 http:// 或 https:// 开头的网页地址...") << shown;
        continue;
      }
      const int rows = run.state->Albums.RowCount();
      if (rows == 0) {
        EXPECT_EQ(last, "读取完成：无目录或读取错误...") << shown;
      } else {
        EXPECT_EQ(last, "读取完成：共有" + std::to_string(rows) + "个目录...") << shown;
      }
      EXPECT_EQ(run.port.StatusPart(3), std::to_string(rows)) << shown;
      EXPECT_EQ(run.state->Photos.RowCount(), 0) << shown;
      EXPECT_TRUE(run.port.IsEnabled(Control::按钮_获取)) << shown;
      EXPECT_FALSE(run.state->ListsHeld.load()) << shown;
    }
  }
  // No message box: none of these names holds "/".
  for (const std::string& call : run.port.Calls()) EXPECT_EQ(call.rfind("MessageBox", 0), std::string::npos) << call;

  // The emulator sees the request target as sent (its header values come decoded).
  const auto requests = run.emulator.Requests();
  EXPECT_FALSE(requests.empty());
  for (const emulator::SeenRequest& request : requests) {
    EXPECT_FALSE(HasControlByte(request.target)) << request.target;
    for (const auto& [header, value] : request.headers) EXPECT_NE(ToLowerText(header), "x-evil");
  }

  // The same readings once more against a server that keeps every byte sent: no line of
  // any request holds a control byte, and no request has a line of the name's making.
  test::RawServer raw([](const test::RawRequest&) { return test::Answer("", "", "404 Not Found"); });
  SetConnectTo("127.0.0.1:" + std::to_string(raw.Port()));
  for (const SourceDescriptor& kind : BuiltInSources())
    for (const std::string& name : names) run.ReadAlbums(name, kind.key);
  SetConnectTo(run.emulator.Services().connectTo);
  EXPECT_GT(raw.RequestCount(), 0);
  for (const test::RawRequest& request : raw.Requests()) {
    EXPECT_EQ(request.head.substr(request.head.size() - 4), "\r\n\r\n");
    for (const std::string& line : Lines(request.head.substr(0, request.head.size() - 2))) {
      EXPECT_FALSE(HasControlByte(line)) << line;
      EXPECT_NE(ToLowerText(line.substr(0, 7)), "x-evil:") << line;
    }
  }

  // Every remembered name stays on the one line of its entry.
  // (Split byte by byte: a value cut to its first 10,239 bytes may end in half a character.)
  const std::string config = test::ReadWholeFile(run.state->ConfigPath.Get());
  EXPECT_EQ(config.substr(config.size() - 2), "\r\n");
  for (const std::string& line : Lines(config.substr(0, config.size() - 2))) {
    EXPECT_TRUE(!line.empty() && (line[0] == '[' || line.find('=') != std::string::npos)) << line.substr(0, 60);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line.substr(0, 60);
  }
}

}  // namespace
}  // namespace moque
