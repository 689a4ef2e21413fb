-- wrk script: a mix of proxy requests (cached tiles, a derived tile, bad requests, upstream
-- misses with a fresh URL each time, unknown paths). Set by the driver: UPSTREAM
-- (http://127.0.0.1:<nginx port>).
local upstream = os.getenv("UPSTREAM")
local counter = 0

local fixed = {
  "/tiles/3/2/1.png?url=" .. upstream .. "/tile.png",
  "/terrain-dem/3/2/1.png?url=" .. upstream .. "/terrain.png",
  "/tiles/3/2/1.png?url=" .. upstream .. "/tile.png&colorize=sst_f&maskMin=40",
  "/tiles/3/2/1.png",
  "/tiles/30/0/0.png?url=" .. upstream .. "/tile.png",
  "/tiles/3/2/1.png?url=http://127.0.0.1:1/elsewhere.png",
  "/tiles/3/2/1.png?url=" .. upstream .. "/tile.png&decode=nope",
  "/nowhere",
  "/health",
}

request = function()
  counter = counter + 1
  local path
  if counter % 10 == 0 then
    path = "/tiles/4/3/2.png?url=" .. upstream .. "/missing/" .. counter .. "-" .. math.random(1e9) .. ".png"
  else
    path = fixed[(counter % #fixed) + 1]
  end
  return wrk.format("GET", path)
end
