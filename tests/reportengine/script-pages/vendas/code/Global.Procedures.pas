// Five per cent, seven above a thousand.
function Taxa(Valor: Double): Double;
begin
  if Valor > 1000 then
    Result := 0.07
  else
    Result := 0.05;
end;
