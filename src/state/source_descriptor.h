// What the core knows of a service: its descriptor. The descriptors of the built-in kinds
// stand in one table (sources/source_table.h); the state holds the list in use, so that a
// front end may append kinds at start-up and tests may put their own in.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace moque {

class PageFetcher;
struct ServiceConfig;
struct AppState;

// What a reader reads with.
struct ReadContext {
  PageFetcher& pages;
  const ServiceConfig& services;
  std::string user;
  std::function<void(const std::string&)> log;
  // Optional: true once enough of the list is read (the reader fetches no further page).
  std::function<bool()> enough;
};

// Where a reader puts what it found.
class ReadSink {
 public:
  virtual ~ReadSink() = default;
  virtual void AddAlbum(const std::string& name, const std::string& count, const std::string& address) = 0;
  virtual void AddPhoto(const std::string& title, const std::string& albumName, const std::string& address) = 0;
  // A picture that must be requested with its page as the Referer.
  virtual void AddPhotoOfPage(const std::string& title, const std::string& albumName, const std::string& address,
                              const std::string& page) {
    (void)page;
    AddPhoto(title, albumName, address);
  }
  virtual void SetOwnerName(const std::string& name) = 0;
  virtual void Progress(int percent) = 0;
};

// How a first page is requested (the two forms of the page fetcher).
enum class PageForm { kText, kBytes };

using AddressOf = std::function<std::string(const ServiceConfig& services, const std::string& value)>;
// An album-list reader gets the page at albumListAddress and adds one album per album.
using AlbumReader = std::function<void(const ReadContext& context, const std::string& firstPage, ReadSink& sink)>;
// A photo-list reader gets the page at photoListAddress ("oo" when that is no web address),
// the album's address and name as its row holds them, and adds one photo per picture.
using PhotoReader = std::function<void(const ReadContext& context, const std::string& firstPage,
                                       const std::string& albumAddress, const std::string& albumName,
                                       ReadSink& sink)>;

struct SourceDescriptor {
  std::string key;          // "51", "163", ... as the command line and the settings name it
  std::string displayName;  // GBK bytes, as the kind box shows it
  AddressOf albumListAddress;      // of the user
  PageForm albumListForm = PageForm::kText;
  AddressOf ownerPageAddress;      // of the user: the page the browser opens
  AddressOf photoListAddress;      // of an album row's address; empty: that address itself
  AlbumReader readAlbums;
  PhotoReader readPhotos;
  // The user box holds an address, not a user name (no refusal of a "/").
  bool userIsAddress = false;
  // The readers fetch every page themselves (a site recipe; the web page, whose reader needs
  // the answer's headers): the dispatcher requests nothing and hands them "" as the first page.
  bool readsOwnPages = false;
  // Its picture addresses are of today's web, which often end in a query ("x.jpg?w=1200") or
  // a five-byte extension (".webp"): the address's path names the file, not its last four
  // bytes.
  bool namesFromPath = false;
};

using SourceList = std::vector<SourceDescriptor>;

// The sink that fills the state's lists, owner name and progress bar.
class StateSink : public ReadSink {
 public:
  explicit StateSink(AppState& state) : state_(state) {}
  void AddAlbum(const std::string& name, const std::string& count, const std::string& address) override;
  void AddPhoto(const std::string& title, const std::string& albumName, const std::string& address) override;
  void AddPhotoOfPage(const std::string& title, const std::string& albumName, const std::string& address,
                      const std::string& page) override;
  void SetOwnerName(const std::string& name) override;
  void Progress(int percent) override;

 private:
  AppState& state_;
};

// The context of a reading for the state's current user, logging to its information box,
// asking through pages.
ReadContext ContextOf(AppState& state, PageFetcher& pages);
// The same through the state's fetcher (the shared network fetcher when it has none).
ReadContext ContextOf(AppState& state);

}  // namespace moque
