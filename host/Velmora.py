"""Stand-in for the host module Velmora (placeholder)."""
