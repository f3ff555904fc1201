// A picture's download state as the engine reports it. Whatever decides finished, settled or
// saved asks the state; the texts a list shows for it are the front end's.
#pragma once

namespace moque {

class RowState {
 public:
  enum class Kind : unsigned char { NotStarted, Waiting, Percent, Saved, Failed, Skipped };

  constexpr RowState() = default;
  static constexpr RowState Waiting() { return RowState(Kind::Waiting); }
  static constexpr RowState Percent(int percent) { return RowState(Kind::Percent, percent); }
  static constexpr RowState Saved() { return RowState(Kind::Saved); }
  static constexpr RowState Failed() { return RowState(Kind::Failed); }
  // Its name was taken: finished, but not saved.
  static constexpr RowState Skipped() { return RowState(Kind::Skipped); }

  constexpr Kind kind() const { return kind_; }
  constexpr int percent() const { return percent_; }
  constexpr bool IsSaved() const { return kind_ == Kind::Saved; }
  // Saved, failed or skipped. A failed row may still be tried again by its worker.
  constexpr bool Finished() const { return kind_ == Kind::Saved || kind_ == Kind::Failed || kind_ == Kind::Skipped; }
  // Not in transfer: never started or finished.
  constexpr bool Settled() const { return kind_ == Kind::NotStarted || Finished(); }

  friend constexpr bool operator==(const RowState&, const RowState&) = default;

 private:
  constexpr explicit RowState(Kind kind, int percent = 0) : kind_(kind), percent_(percent) {}
  Kind kind_ = Kind::NotStarted;
  int percent_ = 0;
};

}  // namespace moque
