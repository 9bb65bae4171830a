#pragma once

// The cloud half of the repository: reads and writes of cloud rows through the
// offline queue. The repository runs local-only without one.
class RepositoryRemote {
public:
    virtual ~RepositoryRemote() = default;
};
