-- wrk script: every request asks for a tile the proxy has never seen, so each one is fetched
-- from the upstream and stored. Set by the driver: UPSTREAM (http://127.0.0.1:<port>), and
-- TAG, which keeps the URLs of separate runs apart.
local upstream = os.getenv("UPSTREAM")
local tag = os.getenv("TAG") or "0"
local counter = 0
local thread_id = 0

setup = function(thread)
  thread_id = thread_id + 1
  thread:set("id", thread_id)
end

request = function()
  counter = counter + 1
  return wrk.format("GET", "/tiles/8/1/2.png?url=" .. upstream .. "/new/" .. tag .. "/" .. (id or 0) .. "/" .. counter .. ".png")
end
