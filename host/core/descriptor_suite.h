// The host's descriptor suite for one run: the descriptor parameters that the
// parameter block points to, the read and write procedure tables, the
// descriptor played back to the plug-in and the one it records.
//
// Reading delivers every value of the played descriptor in its order, whatever
// keys the plug-in asks for; the plug-in passes over keys it does not know.
// getFloatProc also accepts an integer value; any other mismatch of kind is
// kErrWrongDataType.
#pragma once
#include "host/core/descriptor.h"

#include <optional>
#include <set>

namespace hostcore {

constexpr OSErr kErrWrongDataType = -1703;

// Counts of what the plug-in did with the suite, for callers that check it.
struct DescriptorActivity {
  int readersOpened = 0;
  int readersClosed = 0;
  int writersOpened = 0;
  int writersClosed = 0;
  int valuesRead = 0;
  int valuesWritten = 0;
};

class DescriptorSuite {
 public:
  DescriptorSuite();
  ~DescriptorSuite();
  DescriptorSuite(const DescriptorSuite&) = delete;
  DescriptorSuite& operator=(const DescriptorSuite&) = delete;

  // Sets what the plug-in finds when the run starts: the descriptor to play
  // back (none: the descriptor handle is null) and the dialog request.
  // Returns memFullErr when the descriptor cannot be flattened.
  OSErr Prepare(const std::optional<Descriptor>& playback, SInt16 playInfo);

  // After the run: the descriptor that the plug-in left in the parameters,
  // when it is one the plug-in recorded. Releases whatever handle is left.
  std::optional<Descriptor> TakeRecorded();

  PIDescriptorParameters* parameters() { return &parameters_; }
  const DescriptorActivity& activity() const { return activity_; }

  // The suite that the procedures serve; set for the duration of a run.
  static DescriptorSuite* active();
  class Activation {
   public:
    explicit Activation(DescriptorSuite* suite);
    ~Activation();
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

   private:
    DescriptorSuite* previous_;
  };

  // For the procedure tables only.
  struct ReadToken;
  struct WriteToken;
  bool Owns(const ReadToken* token) const { return readers_.count(const_cast<ReadToken*>(token)) != 0; }
  bool Owns(const WriteToken* token) const { return writers_.count(const_cast<WriteToken*>(token)) != 0; }
  ReadToken* OpenReader(Handle descriptor);
  void CloseReader(ReadToken* token);
  WriteToken* OpenWriter();
  OSErr CloseWriter(WriteToken* token, Handle* newDescriptor);
  DescriptorActivity* mutable_activity() { return &activity_; }

 private:
  PIDescriptorParameters parameters_{};
  ReadDescriptorProcs readProcs_{};
  WriteDescriptorProcs writeProcs_{};
  std::set<ReadToken*> readers_;
  std::set<WriteToken*> writers_;
  std::set<Handle> recorded_;  // handles made by CloseWriter
  DescriptorActivity activity_;
};

}  // namespace hostcore
