// A picture's download state as the engine reports it. Whatever decides finished, settled or
// saved asks the state; the texts a list shows for it are the front end's.
#pragma once

namespace moque {

class RowState {
 public:
  enum class Kind : unsigned char { NotStarted, Waiting, Percent, Saved, Failed, Skipped };

  constexpr RowState() = default;
  // Waiting to start; with the seconds left when the host's pace holds it back that long.
  static constexpr RowState Waiting(int seconds = 0) { return RowState(Kind::Waiting, seconds > 0 ? seconds : 0); }
  static constexpr RowState Percent(int percent) { return RowState(Kind::Percent, percent); }
  static constexpr RowState Saved() { return RowState(Kind::Saved); }
  static constexpr RowState Failed() { return RowState(Kind::Failed); }
  // Its name was taken: finished, but not saved.
  static constexpr RowState Skipped() { return RowState(Kind::Skipped); }

  constexpr Kind kind() const { return kind_; }
  constexpr int percent() const { return kind_ == Kind::Percent ? percent_ : 0; }
  constexpr int waitSeconds() const { return kind_ == Kind::Waiting ? percent_ : 0; }
  constexpr bool IsSaved() const { return kind_ == Kind::Saved; }
  // Saved, failed or skipped. A failed row may still be tried again by its worker.
  constexpr bool Finished() const { return kind_ == Kind::Saved || kind_ == Kind::Failed || kind_ == Kind::Skipped; }
  // Not in transfer: never started or finished.
  constexpr bool Settled() const { return kind_ == Kind::NotStarted || Finished(); }

  friend constexpr bool operator==(const RowState&, const RowState&) = default;

 private:
  constexpr explicit RowState(Kind kind, int percent = 0) : kind_(kind), percent_(percent) {}
  Kind kind_ = Kind::NotStarted;
  int percent_ = 0;  // the percentage, or the seconds of a wait
};

}  // namespace moque
