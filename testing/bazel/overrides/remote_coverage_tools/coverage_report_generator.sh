#!/bin/sh
# Reports no coverage: these tests are never run for coverage.
exit 0
