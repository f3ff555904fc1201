/*
 * Joins the source readers to the application state. The sink passes each album, photo, owner name
 * and progress step on to the state, while a context gives a reader its fetcher, service settings,
 * user, log and stop test.
 */
#include "state/source_descriptor.h"

#include "state/app_state.h"
#include "state/list_models.h"

namespace moque {

void StateSink::AddAlbum(const std::string& name, const std::string& count, const std::string& address) {
  AddAlbumRow(state_, name, count, address);
}

void StateSink::AddPhoto(const std::string& title, const std::string& albumName, const std::string& address) {
  AddPhotoRow(state_, title, albumName, address);
}

void StateSink::AddPhotoOfPage(const std::string& title, const std::string& albumName, const std::string& address,
                               const std::string& page) {
  AddPhotoRow(state_, title, albumName, address, page);
}

void StateSink::SetOwnerName(const std::string& name) { state_.OwnerName.Set(name); }

void StateSink::Progress(int percent) { SetProgress(state_, percent); }

// The user is copied now, but pages, the services and the log callback refer to live objects, so
// state and pages must outlive the context.
ReadContext ContextOf(AppState& state, PageFetcher& pages) {
  return ReadContext{pages, state.Services, state.CurrentUser.Get(),
                     [&state](const std::string& line) { LogLine(state, line); }, state.EnoughRead};
}

ReadContext ContextOf(AppState& state) { return ContextOf(state, state.Pages ? *state.Pages : NetworkFetcher()); }

}  // namespace moque
