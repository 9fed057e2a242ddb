-- Prints one JSON line at the end of a wrk run: requests per second, latency percentiles in
-- microseconds, and the count of failed or non-2xx answers.
done = function(summary, latency, requests)
  local seconds = summary.duration / 1e6
  local e = summary.errors
  io.write(string.format(
    '{"rps":%.1f,"requests":%d,"p50us":%d,"p99us":%d,"maxus":%d,"non2xx":%d,"socketErrors":%d}\n',
    summary.requests / seconds, summary.requests, latency:percentile(50), latency:percentile(99),
    latency.max, e.status, e.connect + e.read + e.write + e.timeout))
end
