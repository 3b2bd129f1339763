-- wrk script: genuine match reports with their proofs, one JSON body a line in
-- TARVEL_BENCH_BODIES, each a distinct match. Each wrk thread posts as one of
-- TARVEL_BENCH_TOKENS' players, in turn, and posts every TARVEL_BENCH_THREADS-th line from its
-- own index on, each once. Everything a thread needs is set before it starts: wrk starts each
-- thread right after its setup. At the end: "statuses 200=… 429=…", how the 200s were judged
-- ("rated=…", or practice, copy, unverified) and whether the bodies ran out.
local tokens = {}
for t in string.gmatch(os.getenv("TARVEL_BENCH_TOKENS") or "", "[^,]+") do
  table.insert(tokens, t)
end
local threads = {}

function setup(thread)
  thread:set("index", #threads)
  thread:set("token", tokens[(#threads % #tokens) + 1])
  table.insert(threads, thread)
end

local bodies = {}
local next_body = 0
local token = ""
local counts = {}

function init(args)
  local index = wrk.thread:get("index")
  local count = tonumber(os.getenv("TARVEL_BENCH_THREADS"))
  token = wrk.thread:get("token")
  local n = 0
  for line in io.lines(os.getenv("TARVEL_BENCH_BODIES")) do
    if n % count == index then table.insert(bodies, line) end
    n = n + 1
  end
end

function request()
  next_body = next_body + 1
  if next_body > #bodies then
    wrk.thread:set("repeated", 1)
    next_body = 1
  end
  return wrk.format("POST", "/api/matches", {
    ["Content-Type"] = "application/json",
    ["Accept"] = "application/json",
    ["Authorization"] = "Bearer " .. token,
  }, bodies[next_body])
end

-- How each stored report was judged: "rated":true, or the reason it counts nowhere.
local judged = {"rated", "practice", "copy", "unverified"}
local function judgement(body)
  if string.find(body, '"rated":true', 1, true) then return "rated" end
  for _, reason in ipairs({"practice", "copy", "unverified"}) do
    if string.find(body, '"reason":"' .. reason .. '"', 1, true) then return reason end
  end
  return nil
end

function response(status, headers, body)
  counts[status] = (counts[status] or 0) + 1
  wrk.thread:set("c" .. status, counts[status])
  if status == 200 then
    local j = judgement(body or "")
    if j then
      counts[j] = (counts[j] or 0) + 1
      wrk.thread:set("c" .. j, counts[j])
    end
  end
end

function done(summary, latency, requests)
  local line = "statuses"
  local repeated = false
  local total = {}
  local keys = {200, 409, 413, 422, 429, 500, 503}
  for _, j in ipairs(judged) do table.insert(keys, j) end
  for _, key in ipairs(keys) do
    total[key] = 0
    for _, thread in ipairs(threads) do total[key] = total[key] + (thread:get("c" .. key) or 0) end
  end
  for _, status in ipairs({200, 409, 413, 422, 429, 500, 503}) do
    if total[status] > 0 then line = line .. " " .. status .. "=" .. total[status] end
  end
  local parts = {}
  for _, j in ipairs(judged) do
    if total[j] > 0 then table.insert(parts, j .. "=" .. total[j]) end
  end
  if #parts > 0 then line = line .. " (" .. table.concat(parts, " ") .. ")" end
  for _, thread in ipairs(threads) do repeated = repeated or thread:get("repeated") == 1 end
  if repeated then line = line .. " (the bodies ran out: some reports were sent twice)" end
  io.write(line .. "\n")
end
