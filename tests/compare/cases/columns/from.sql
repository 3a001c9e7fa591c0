create table public.t(id integer primary key, a integer, b varchar(10), c text default 'x',
                      d numeric(10,2) not null, e integer, gone text, g char(3));
insert into public.t values (1, 10, 'mot', 'c1', 1.50, 7, 'x', 'ab'), (2, null, null, null, 2, 0, null, null);
