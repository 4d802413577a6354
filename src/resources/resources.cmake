# Attaches the executable's icon and version information to a launcher target.
function(vellmoor_attach_resources target)
endfunction()
